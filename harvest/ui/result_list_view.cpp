/*
 * Draws the result list row by row on demand and keeps its row count in step with it through the
 * observer calls. While flagged entries are hidden, a row number goes through a table of entry
 * indexes; otherwise row and entry are the same number. Menu items and keys both end in one
 * command dispatcher. The mail check gets its answers on another thread and hands each to the
 * window's thread, where the counters and the set of unanswered domains are changed, so they need
 * no lock.
 */
#include "harvest/ui/result_list_view.h"

#include "harvest/address_flags.h"
#include "platform/ui/translation.h"

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

namespace veldrane {

namespace {

// The list's own texts, UTF-8, in one place.
wxString Text(const char* utf8) { return Tr(utf8); }

struct MenuEntry {
    ListCommand command;
    const char* caption;
    const char* help;
};

// The ids come from the enum value, not from the position here, so this table needs one row for
// each ListCommand: kOpenMenuId is placed by the table's size and would collide with a command
// that had no row.
constexpr MenuEntry kMenu[] = {
    {ListCommand::Copy, "复制(&C)\tCtrl+C", "把选中的地址复制到剪贴板"},
    {ListCommand::CopyAll, "复制全部(&A)", "把显示的全部地址复制到剪贴板，每行一个"},
    {ListCommand::Save, "保存(&S)...", "保存搜索结果"},
    {ListCommand::HideFlagged, "隐藏可疑地址(&H)",
     "不显示带标记的可疑地址；电邮计数仍包括全部找到的地址，保存时只保存显示的地址"},
    {ListCommand::CheckMail, "检查邮件服务器(&M)", "查询列表中每个域名有没有邮件服务器，没有的标为 no-mail"},
};

// What each flag means, in the flags' order.
const char* FlagGloss(AddressFlag flag) {
    switch (flag) {
        case AddressFlag::kAsset: return "网页文件名，不是邮箱";
        case AddressFlag::kCut: return "地址被省略号截断";
        case AddressFlag::kPlaceholder: return "示例用的保留域名";
        case AddressFlag::kUnknownTld: return "顶级域名不存在";
        case AddressFlag::kRole: return "职能邮箱，不是个人邮箱";
        case AddressFlag::kNoMail: return "域名没有邮件服务器";
    }
    return "";
}

// The arguments are std::size_t, hence %zu. Progress takes the answered count first and then the
// total; the closing text takes the total first and then the domains without mail.
constexpr const char* kCheckProgress = "检查邮件服务器：%zu/%zu 个域名";
constexpr const char* kCheckDone = "邮件服务器检查完毕：%zu 个域名中 %zu 个没有邮件服务器";
constexpr const char* kCheckUnavailable = "无法检查邮件服务器：域名解析不可用";
constexpr const char* kCheckNothing = "列表中没有可检查的地址";

constexpr int kFirstMenuId = wxID_HIGHEST + 300;
// The first id after the commands: with five rows they take kFirstMenuId + 0 to + 4, and this is +
// 5.
constexpr int kOpenMenuId = kFirstMenuId + static_cast<int>(std::size(kMenu));

}  // namespace

// Registers itself as the list's observer and keeps a reference, so `results` must outlive the
// view; the destructor still calls it. Entries already in the list are counted here, since no
// append call will come for them.
ResultListView::ResultListView(wxWindow* parent, ResultList& results, wxStatusBar* status, int count_panel)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_NONE),
      results_(results), status_(status), count_panel_(count_panel) {
    SetName("ListView1");
    AppendColumn("Email", wxLIST_FORMAT_LEFT, 229);
    SetItemCount(static_cast<long>(results_.size()));
    results_.SetObserver(this);
    flagged_attr_.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    // The header only labels the column: clicking it sorts nothing.
    Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});

    for (const MenuEntry& entry : kMenu) {
        Bind(
            wxEVT_MENU, [this, command = entry.command](wxCommandEvent&) { RunCommand(command); },
            CommandId(entry.command));
    }
    // Right click, and from the keyboard the Menu key or Shift+F10.
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        // A context menu event carries screen coordinates, or wxDefaultPosition when it came from
        // the keyboard. That marker must pass through unconverted, because OpenContextMenu tests
        // for it.
        const wxPoint at = event.GetPosition();
        OpenContextMenu(at == wxDefaultPosition ? at : ScreenToClient(at));
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OpenContextMenu(wxDefaultPosition); }, kOpenMenuId);
    // The popup menu exists just while it is open, so the shortcut in its caption is not enough:
    // these entries make the keys work without it. They send the same ids the handlers above are
    // bound to.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'C', CommandId(ListCommand::Copy)},
        {wxACCEL_SHIFT, WXK_F10, kOpenMenuId},
        {wxACCEL_NORMAL, WXK_MENU, kOpenMenuId},
        {wxACCEL_NORMAL, WXK_WINDOWS_MENU, kOpenMenuId},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // The rows are drawn by a window inside the list.
    for (wxWindow* child : GetChildren()) child->Bind(wxEVT_MOTION, &ResultListView::OnPointerMoved, this);
}

ResultListView::~ResultListView() {
    // The checker's thread ends before the list it reports to.
    checker_.reset();
    // Without this the list would go on calling a destroyed observer.
    results_.SetObserver(nullptr);
}

int ResultListView::CommandId(ListCommand command) { return kFirstMenuId + static_cast<int>(command); }

// Built anew for each opening, so the check mark and the enabled items reflect the state at that
// moment and need no updating in between.
wxMenu* ResultListView::BuildContextMenu() const {
    auto* menu = new wxMenu;
    for (const MenuEntry& entry : kMenu) {
        const int id = CommandId(entry.command);
        if (entry.command == ListCommand::HideFlagged) {
            menu->AppendSeparator();
            menu->AppendCheckItem(id, Text(entry.caption), Text(entry.help))->Check(results_.FlaggedHidden());
        } else {
            menu->Append(id, Text(entry.caption), Text(entry.help));
        }
    }
    menu->Enable(CommandId(ListCommand::Copy), SelectedRow() != -1);
    menu->Enable(CommandId(ListCommand::CopyAll), GetItemCount() > 0);
    // A second check while one runs would only ask the same domains again.
    menu->Enable(CommandId(ListCommand::CheckMail), results_.size() > 0 && !MailCheckRunning());
    return menu;
}

void ResultListView::RunCommand(ListCommand command) {
    switch (command) {
        case ListCommand::Copy:
            // Ctrl+C arrives here without passing the menu's disabled state, so the selection is
            // tested again.
            if (SelectedRow() != -1) CopyToClipboard(ShownText(true));
            break;
        case ListCommand::CopyAll: CopyToClipboard(ShownText(false)); break;
        case ListCommand::Save:
            if (save_) save_();
            break;
        case ListCommand::HideFlagged: results_.SetFlaggedHidden(!results_.FlaggedHidden()); break;
        case ListCommand::CheckMail: StartMailCheck(); break;
    }
}

void ResultListView::OpenContextMenu(const wxPoint& where) {
    wxPoint at = where;
    if (at == wxDefaultPosition) {
        // From the keyboard: beside the selected row, or the list's top corner.
        wxRect row;
        const long selected = SelectedRow();
        at = selected != -1 && GetItemRect(selected, row) ? row.GetBottomLeft() + wxPoint(16, 0) : wxPoint(16, 16);
    }
    // PopupMenu returns once the menu is closed, so the menu can be freed at the end of this
    // method.
    std::unique_ptr<wxMenu> menu(BuildContextMenu());
    PopupMenu(menu.get(), at);
}

long ResultListView::SelectedRow() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// With rows_ holding 0, 2, 5, row 1 gives entry 2. A row past the table gives results_.size(),
// which is no entry; callers that may hold an outdated row compare against it before reading. When
// nothing is hidden the row comes back unchecked.
std::size_t ResultListView::EntryAt(long row) const {
    const auto r = static_cast<std::size_t>(row);
    if (!rows_hidden_) return r;
    return r < rows_.size() ? rows_[r] : results_.size();
}

wxString ResultListView::OnGetItemText(long item, long) const {
    if (item < 0 || item >= GetItemCount()) return wxString();
    const std::size_t entry = EntryAt(item);
    if (entry >= results_.size()) return wxString();
    // Addresses are ASCII.
    const std::string_view address = results_.at(entry);
    return wxString::FromUTF8(address.data(), address.size());
}

// The control does not take ownership of the attribute, so all flagged rows share one member; it
// is mutable because this method is const and returns a plain pointer.
wxItemAttr* ResultListView::OnGetItemAttr(long item) const {
    if (item < 0 || item >= GetItemCount()) return nullptr;
    const std::size_t entry = EntryAt(item);
    if (entry >= results_.size() || results_.FlagsOf(entry).None()) return nullptr;
    return &flagged_attr_;
}

wxString ResultListView::ToolTipAt(long row) const {
    if (row < 0 || row >= GetItemCount() || EntryAt(row) >= results_.size()) return wxString();
    const AddressFlags flags = results_.FlagsOf(EntryAt(row));
    wxString tip;
    for (AddressFlag flag : kAllAddressFlags) {
        if (!flags.Has(flag)) continue;
        if (!tip.empty()) tip += '\n';
        const std::string_view name = AddressFlagName(flag);
        tip += wxString::FromUTF8(name.data(), name.size()) + Text("：") + Text(FlagGloss(flag));
    }
    return tip;
}

void ResultListView::OnPointerMoved(wxMouseEvent& event) {
    // Lets the row window go on with its own handling of the mouse.
    event.Skip();
    int where = 0;
    const long row = HitTest(event.GetPosition(), where);
    // The tooltip is set again only when the pointer reaches another row, not at each small move.
    if (row == tooltip_row_) return;
    tooltip_row_ = row;
    const wxString tip = ToolTipAt(row);
    // The tooltip belongs on the child window that received the event, since that is the one under
    // the pointer.
    auto* rows = static_cast<wxWindow*>(event.GetEventObject());
    if (tip.empty()) rows->UnsetToolTip();
    else rows->SetToolTip(tip);
}

void ResultListView::OnResultsCleared() {
    rows_.clear();
    SetItemCount(0);
    Refresh();
    ShowCount();
    // Answers still to come belong to the list that went.
    asked_ = answered_ = without_mail_ = 0;
    pending_.clear();
}

void ResultListView::OnResultAppended(std::size_t index) {
    // rows_hidden_ outlives a clear, so a new run's entries are filtered as the last one's were. A
    // hidden entry gets no row and causes no scrolling; just the count is written again.
    if (rows_hidden_) {
        if (results_.IsShown(index)) rows_.push_back(index);
        else return ShowCount();
    }
    const long count = rows_hidden_ ? static_cast<long>(rows_.size()) : static_cast<long>(results_.size());
    SetItemCount(count);
    // The new entry is the last row, so the list follows the harvest as it grows.
    EnsureVisible(count - 1);
    ShowCount();
}

void ResultListView::OnResultFlagsChanged() {
    // The user's choice shows at once; flags of the mail check come in bursts.
    if (rows_hidden_ != results_.FlaggedHidden()) Rebuild();
    else if (rows_hidden_) RebuildSoon();
    else Refresh();
}

void ResultListView::RebuildSoon() {
    // The first change of a burst queues one rebuild and later ones return here. The mark is
    // cleared before Rebuild runs, so a change after that queues another.
    if (rebuild_asked_) return;
    rebuild_asked_ = true;
    CallAfter([this] {
        rebuild_asked_ = false;
        Rebuild();
    });
}

void ResultListView::Rebuild() {
    const long selected = SelectedRow();
    // A virtual list keeps its selection by row number. The same number may show another address
    // afterwards, so the selection is dropped rather than moved silently.
    if (selected != -1) SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    rows_.clear();
    rows_hidden_ = results_.FlaggedHidden();
    if (rows_hidden_) {
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (results_.IsShown(i)) rows_.push_back(i);
    }
    SetItemCount(rows_hidden_ ? static_cast<long>(rows_.size()) : static_cast<long>(results_.size()));
    // Forces the next pointer move to look the tooltip up again, as the row under it may now hold
    // another entry.
    tooltip_row_ = -1;
    Refresh();
}

void ResultListView::ShowCount() {
    if (status_) status_->SetStatusText(wxString::Format("%d", results_.FoundCount()), count_panel_);
}

// Lines are joined with a line feed and none follows the last. With `selected_only` the loop takes
// one row and stops; with no selection it starts at -1, does not run, and the text stays empty.
// Walking the rows rather than the entries leaves hidden addresses out.
std::string ResultListView::ShownText(bool selected_only) const {
    std::string text;
    const long selected = SelectedRow();
    for (long row = selected_only ? selected : 0; row >= 0 && row < GetItemCount(); ++row) {
        if (!text.empty()) text += '\n';
        text += results_.at(EntryAt(row));
        if (selected_only) break;
    }
    return text;
}

void ResultListView::CopyToClipboard(const std::string& text) {
    // Returning before the clipboard is opened leaves its present contents alone.
    if (text.empty()) return;
    wxClipboardLocker lock;
    if (!lock) return;
    // The clipboard takes ownership of the data object; the locker closes the clipboard on return.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())));
}

void ResultListView::ShowActivity(const wxString& text) {
    if (status_ && activity_panel_ >= 0) status_->SetStatusText(text, activity_panel_);
}

void ResultListView::StartMailCheck() {
    if (MailCheckRunning()) return;
    const std::vector<std::string> domains = results_.Domains();
    if (domains.empty()) return ShowActivity(Text(kCheckNothing));
    // The checker is created by the first check and reused by later ones, so the options have to
    // be set before that. If it cannot start, the pointer stays null and the next command tries
    // again.
    if (!checker_) {
        checker_ = MailChecker::Start(mail_options_, [this](const std::string& domain, MailAnswer answer) {
            // On the checker's thread: the answer is handled on the window's.
            CallAfter([this, domain, answer] { OnMailAnswer(domain, answer); });
        });
        if (!checker_) return ShowActivity(Text(kCheckUnavailable));
    }
    asked_ = domains.size();
    answered_ = without_mail_ = 0;
    // Filling this set is what makes MailCheckRunning() true, which blocks a second check until
    // the last answer or a clear empties it.
    pending_ = std::unordered_set<std::string>(domains.begin(), domains.end());
    ShowActivity(wxString::Format(Text(kCheckProgress), answered_, asked_));
    checker_->Check(domains);
}

void ResultListView::OnMailAnswer(const std::string& domain, MailAnswer answer) {
    // An answer for a domain no longer awaited, as after a clear, is dropped before it can touch
    // the counters. For three domains, one without mail, the panel shows 1/3, 2/3 and then the
    // closing text with 3 and 1.
    if (pending_.erase(domain) == 0) return;
    ++answered_;
    if (answer == MailAnswer::kNoMail) {
        ++without_mail_;
        results_.SetDomainWithoutMail(domain);
    }
    if (pending_.empty()) ShowActivity(wxString::Format(Text(kCheckDone), asked_, without_mail_));
    else ShowActivity(wxString::Format(Text(kCheckProgress), answered_, asked_));
}

}  // namespace veldrane
