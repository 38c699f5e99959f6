#include "app/ui/main_window.h"

#include "app/default_keywords.h"
#include "app/journal_texts.h"
#include "app/window_layout.h"
#include "app/window_place.h"
#include "harvest/save_results.h"
#include "harvest/ui/result_list_view.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/product_info.h"
#include "platform/ui/accessible_name.h"
#include "platform/ui/command_pictures.h"
#include "platform/ui/deferred_status_bar.h"
#include "platform/ui/desktop_style.h"
#include "platform/ui/embedded_browser.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/kept_text.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/window_look.h"
#include "search/engine_catalogue.h"
#include "search/engines_file_messages.h"
#include "search/ui/interval_spin.h"
#include "search/ui/search_run_wiring.h"
#include "tools/keyword_builder.h"
#include "tools/ui/about_box.h"
#include "tools/ui/keyword_builder_window.h"
#include "tools/ui/merge_progress.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <ctime>
#include <iterator>
#include <optional>

namespace veldrane {

namespace {

struct ToolSpec {
    ToolCommand command;
    const char* name;
    const char* caption;
    const char* tooltip;
    CommandPicture picture;
};

constexpr ToolSpec kTools[] = {
    {ToolCommand::Search, "SpeedButton2", "搜索", "开始电邮搜索", CommandPicture::Search},
    {ToolCommand::Stop, "SpeedButton3", "终止", "终止电邮搜索", CommandPicture::Stop},
    {ToolCommand::Save, "SpeedButton5", "保存", "保存搜索结果", CommandPicture::Save},
    {ToolCommand::Progress, "SpeedButton8", "进程", "保存搜索进程", CommandPicture::Progress},
    {ToolCommand::Create, "SpeedButton6", "创建", "创建搜索文件", CommandPicture::Create},
    {ToolCommand::Merge, "SpeedButton1", "合并", "合并电邮列表", CommandPicture::Merge},
    {ToolCommand::HomePage, "SpeedButton4", "主页", "访问软件网站", CommandPicture::HomePage},
    {ToolCommand::About, "SpeedButton9", "关于", "关于本软件", CommandPicture::About},
    {ToolCommand::Exit, "SpeedButton10", "退出", "退出软件系统", CommandPicture::Exit},
};

// The table is indexed by ToolCommand: one row for each, in the enum's order.
constexpr bool ToolsInCommandOrder() {
    for (std::size_t i = 0; i < std::size(kTools); ++i)
        if (kTools[i].command != static_cast<ToolCommand>(i)) return false;
    return true;
}
static_assert(std::size(kTools) == static_cast<std::size_t>(ToolCommand::Exit) + 1, "a row for every ToolCommand");
static_assert(ToolsInCommandOrder(), "kTools in ToolCommand order");

constexpr int kTrayFirstId = wxID_HIGHEST + 100;
constexpr int kShortcutFirstId = wxID_HIGHEST + 200;

// Keys for the toolbar's commands; each acts as its button does, and only while it is enabled.
struct Shortcut {
    int modifiers;
    int key;
    ToolCommand command;
};

constexpr Shortcut kShortcuts[] = {
    {wxACCEL_CTRL, 'S', ToolCommand::Save},          {wxACCEL_NORMAL, WXK_F5, ToolCommand::Search},
    {wxACCEL_NORMAL, WXK_ESCAPE, ToolCommand::Stop}, {wxACCEL_CTRL, 'Q', ToolCommand::Exit},
    {wxACCEL_NORMAL, WXK_F1, ToolCommand::About},
};

// The status bar's panels, left to right.
struct StatusPanelSpec {
    int width;                        // -1: stretches to the right edge
    const char* label;                // a fixed text (UTF-8), or none
    std::optional<StatusPanel> show;  // what the run writes there
};

constexpr StatusPanelSpec kStatusPanels[] = {
    {39, "总数：", std::nullopt},
    {50, nullptr, StatusPanel::LineCount},  // keyword lines when the last run started
    {39, "进程：", std::nullopt},
    {50, nullptr, StatusPanel::Keyword},  // the 1-based keyword line in progress
    {39, "电邮：", std::nullopt},
    {50, nullptr, StatusPanel::Found},     // addresses found
    {-1, nullptr, StatusPanel::Activity},  // what the run or the merge is doing; the messenger line at first
};
constexpr int kStatusPanelCount = static_cast<int>(std::size(kStatusPanels));

// Engine selector: x 248 in the row, its right edge kept 1 pixel from the row's.
constexpr int kSelectorX = 248;
constexpr int kSelectorRightGap = 1;

// The toolbar's buttons: 55 x 23 from x 2, one pixel apart.
constexpr int kToolLeft = 2;
constexpr int kToolStep = 56;

// The first start's outer size, and the list's height in it.
const wxSize kInitialSize(575, 436);
constexpr int kInitialListHeight = 139;

// The keyword list keeps this many lines in sight however small the window is made; fewer
// and its scroll bar has no room for its own parts.
constexpr int kKeywordLinesAtLeast = 6;

wxPanel* BevelPanel(wxWindow* parent, const char* name) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME | wxTAB_TRAVERSAL);
    panel->SetName(name);
    return panel;
}

// `child` fills `panel`.
void Fill(wxPanel* panel, wxWindow* child) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(child, 1, wxEXPAND);
    panel->SetSizer(sizer);
}

void DestroyTray(TrayIcon* tray) {
    if (!tray) return;
    tray->RemoveIcon();
    tray->Destroy();
}

}  // namespace

MainWindow::MainWindow(const MainWindowSetup& setup)
    : wxFrame(nullptr, wxID_ANY, ToWx(MainWindowCaption()), wxDefaultPosition, wxSize(575, 436)), folder_(setup.folder),
      catalogue_(setup.catalogue), state_folder_(setup.state_folder), dialogs_(setup.dialogs), shell_(setup.shell),
      visibility_(setup.tray_available), tray_(nullptr, &DestroyTray) {
    SetName("TForm1");
    UseCompactControls();
    SetFont(ProgramFont());
    SetIcons(ProgramIcons());

    auto* root = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    root->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* toolbar = new wxPanel(root, wxID_ANY, wxDefaultPosition, wxSize(-1, 30));
    toolbar->SetName("CoolBar1");
    CreateToolbar(toolbar);
    toolbar->SetMinSize(wxSize(tool_buttons_.back()->GetRect().GetRight() + 1 + kToolLeft, 30));
    column->Add(toolbar, 0, wxEXPAND);

    column->Add(CreateParameterRow(root), 0, wxEXPAND);

    CreateStatusPanels();
    // Menu help goes to the activity panel, never over panel 0's fixed label.
    SetStatusBarPane(StatusField(StatusPanel::Activity));

    wxPanel* list_panel = BevelPanel(root, "Panel1");
    list_panel->SetMinSize(wxSize(-1, kInitialListHeight));
    result_view_ = new ResultListView(list_panel, results_, GetStatusBar(), StatusField(StatusPanel::Found));
    result_view_->SetSaveCommand([this] { SaveResultsCommand(); });
    result_view_->SetActivityPanel(StatusField(StatusPanel::Activity));
    Fill(list_panel, result_view_);
    column->Add(list_panel, 0, wxEXPAND);

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* keyword_panel = BevelPanel(root, "Panel3");
    keyword_panel->SetMinSize(wxSize(233, -1));
    keyword_editor_ = new wxTextCtrl(keyword_panel, wxID_ANY, EditorTextToWx(DefaultKeywordText()), wxDefaultPosition,
                                     wxDefaultSize, wxTE_MULTILINE | wxTE_DONTWRAP | wxVSCROLL | wxBORDER_NONE);
    keyword_editor_->SetName("Memo2");
    Fill(keyword_panel, keyword_editor_);
    keyword_panel->SetMinSize(wxSize(
        233, keyword_panel->GetSize().y - keyword_panel->GetClientSize().y +
                 keyword_editor_->GetSizeFromTextSize(0, keyword_editor_->GetCharHeight() * kKeywordLinesAtLeast).y));
    lower->Add(keyword_panel, 0, wxEXPAND);

    wxPanel* browser_outer = BevelPanel(root, "Panel10");
    wxPanel* browser_inner = BevelPanel(browser_outer, "Panel11");
    Fill(browser_outer, browser_inner);
    browser_ = new EmbeddedBrowser(browser_inner);
    Fill(browser_inner, browser_);
    // The page shrinks with the window; it asks for no room of its own.
    browser_outer->SetMinSize(wxSize(0, 0));
    lower->Add(browser_outer, 1, wxEXPAND);
    column->Add(lower, 1, wxEXPAND);
    root->SetSizer(column);
    // Height beyond the first start's is shared by the list and the region below it.
    root->Bind(wxEVT_SIZE, [this, root, list_panel](wxSizeEvent& event) {
        const int frame_extra = GetSize().y - GetClientSize().y;  // decorations and the status bar
        list_panel->SetMinSize(
            wxSize(-1, ResultListHeight(kInitialListHeight, root->GetClientSize().y, kInitialSize.y - frame_extra)));
        event.Skip();
    });
    const wxSize minimum_client(std::max(column->GetMinSize().x, StatusPanelsMinWidth()), column->GetMinSize().y);

    tray_.reset(new TrayIcon([this] { return BuildTrayMenu(); }, [this] { ShowFromTray(); }));
    tray_picture_ = ProgramIcons().GetIcon(32);
    SetTrayTooltip(ApplicationTitle());
    tray_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        const auto& entries = TrayMenuEntries();
        const std::size_t index = static_cast<std::size_t>(event.GetId() - kTrayFirstId);
        if (index < entries.size() && entries[index].command) RunTrayCommand(*entries[index].command);
    });

    progress_store_ = std::make_unique<SettingsFileStore>(folder_ + kSettingsFileName);
    journal_ = std::make_unique<JournalKeeper>(folder_ + kJournalFileName);
    // Told from the event loop, not inside the run's step that met it; the run goes on beneath.
    journal_->SetProblemReport([this](const JournalProblem& problem) {
        CallAfter([this, problem] { dialogs_.ShowError(JournalProblemMessage(problem)); });
    });
    run_ = std::make_unique<SearchRunWiring>(SearchRunSetup{
        *progress_store_,
        RunControls{
            this,
            [this](StatusPanel panel, const std::string& text) { SetStatusText(TrGbk(text), StatusField(panel)); },
            engine_selector_, interval_field_, no_repeats_box_, keyword_editor_, ToolButton(ToolCommand::Search),
            ToolButton(ToolCommand::Stop)},
        *browser_, dialogs_, results_, catalogue_, *journal_,
        RunNotices{[this](const std::string& line, std::int32_t found) { ShowRunInTray(line, found); },
                   [this](const std::string& text) {
                       ShowNoteInTray(text);
                       NotifyIfOutOfSight(text);
                   }}});

    CreateShortcuts();
    NameForScreenReaders();
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
    wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &MainWindow::OnQueryEndSession, this);

    FormCreate();
    if (setup.engines_fault) dialogs_.ShowError(EnginesFileFaultText(*setup.engines_fault));
    TellKeptKeywordLists();

    about_box_ = new AboutBox(this, shell_);
    builder_ = new KeywordBuilderWindow(this, dialogs_, folder_,
                                        [this](const std::vector<std::string>& lines) { AppendKeywordLines(lines); });

    PlaceAtStart(minimum_client);
}

MainWindow::~MainWindow() {
    wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &MainWindow::OnQueryEndSession, this);
    // Closed without the close event (tests, toolkit shutdown): no box can be shown any more.
    if (!keywords_saved_) SaveKeywordsAtExit(false);
    // A merge still at work is called off: its target stays as it was.
    if (merge_) merge_->Abandon();
    tray_.reset();
    run_.reset();
    // The list view reads results_, which goes before the base class destroys the children.
    DestroyChildren();
}

void MainWindow::CreateToolbar(wxWindow* parent) {
    int x = kToolLeft;
    for (const ToolSpec& spec : kTools) {
        auto* button =
            new FlatButton(parent, wxID_ANY, Tr(spec.caption), PictureFor(spec.picture), wxPoint(x, 2), wxSize(55, 23));
        button->SetName(spec.name);
        button->SetToolTip(Tr(spec.tooltip));
        const ToolCommand command = spec.command;
        button->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { RunToolCommand(command); });
        tool_buttons_.push_back(button);
        x += kToolStep;
    }
}

void MainWindow::NameForScreenReaders() {
    // The controls without a caption of their own are read by what their label or place says.
    SetAccessibleName(interval_field_->Field(), Tr("搜索间隔[秒]"), AccessibleRole::SpinButton);
    SetAccessibleName(engine_selector_, Tr("搜索引擎"));
    SetAccessibleName(no_repeats_box_, no_repeats_box_->GetLabelText());
    SetAccessibleName(result_view_, Tr("电邮列表"), AccessibleRole::List);
    SetAccessibleName(keyword_editor_, Tr("搜索关键字列表"));
}

void MainWindow::CreateShortcuts() {
    std::vector<wxAcceleratorEntry> entries;
    for (std::size_t i = 0; i < std::size(kShortcuts); ++i) {
        const Shortcut& shortcut = kShortcuts[i];
        const int id = kShortcutFirstId + static_cast<int>(i);
        entries.emplace_back(shortcut.modifiers, shortcut.key, id);
        Bind(
            wxEVT_MENU,
            [this, command = shortcut.command](wxCommandEvent&) {
                if (!ToolButton(command)->IsEnabled()) return;
                // Escape stops a run only: the Stop button stays enabled between runs.
                if (command == ToolCommand::Stop && !run_->Run().Running()) return;
                RunToolCommand(command);
            },
            id);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

wxPanel* MainWindow::CreateParameterRow(wxWindow* parent) {
    auto* row = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 28), wxTAB_TRAVERSAL);
    row->SetName("Panel2");
    row->SetMinSize(wxSize(-1, 28));
    new wxStaticText(row, wxID_ANY, Tr("搜索间隔[秒]："), wxPoint(2, 8), wxDefaultSize, 0, "Label2");
    interval_field_ = new IntervalSpin(row, wxPoint(88, 4), wxSize(41, 21));
    interval_field_->SetName("SpinEdit1");
    no_repeats_box_ = new wxCheckBox(row, wxID_ANY, Tr("去重"), wxPoint(136, 6), wxSize(41, 17), wxALIGN_RIGHT);
    no_repeats_box_->SetName("CheckBox1");
    new wxStaticText(row, wxID_ANY, Tr("搜索引擎："), wxPoint(188, 8), wxDefaultSize, 0, "Label1");

    wxArrayString keys;
    for (const std::string& key : catalogue_.ListedSelectorKeys()) keys.Add(ToWx(key));
    engine_selector_ = new wxComboBox(row, wxID_ANY, ToWx(catalogue_.DefaultSelectorKey()), wxPoint(kSelectorX, 4),
                                      wxDefaultSize, keys, wxCB_DROPDOWN);
    // Measured before a size is given: the toolkit then reports that size as its best.
    const int selector_width = engine_selector_->GetBestSize().x;
    engine_selector_->SetSize(wxSize(318, 21));
    engine_selector_->SetName("ComboBox1");
    // The row is never narrower than the selector's own width needs: its entries stay readable.
    row->SetMinSize(wxSize(kSelectorX + selector_width + kSelectorRightGap, 28));
    row->Bind(wxEVT_SIZE, [this, row, selector_width](wxSizeEvent& event) {
        const int width = std::max(selector_width, row->GetClientSize().x - kSelectorX - kSelectorRightGap);
        engine_selector_->SetSize(kSelectorX, 4, width, engine_selector_->GetSize().y);
        event.Skip();
    });
    results_.SetNoRepeatsSource([this] { return no_repeats_box_->GetValue(); });
    return row;
}

int MainWindow::StatusField(StatusPanel panel) {
    for (int i = 0; i < kStatusPanelCount; ++i)
        if (kStatusPanels[i].show == panel) return i;
    return kStatusPanelCount - 1;
}

void MainWindow::CreateStatusPanels() {
    auto* status = new DeferredStatusBar(this);
    status->SetFieldsCount(kStatusPanelCount);
    SetStatusBar(status);
    status->SetName("StatusBar1");
    int widths[kStatusPanelCount];
    for (int i = 0; i < kStatusPanelCount; ++i) {
        widths[i] = kStatusPanels[i].width;
        if (kStatusPanels[i].label) status->SetStatusText(Tr(kStatusPanels[i].label), i);
    }
    status->SetStatusWidths(kStatusPanelCount, widths);
    status->SetMinHeight(19);
    status->SetStatusText(TrGbk(MessengerStatusLine()), StatusField(StatusPanel::Activity));
}

int MainWindow::StatusPanelsMinWidth() const {
    int width = 0;
    for (const StatusPanelSpec& panel : kStatusPanels) width += std::max(0, panel.width);
    // The size grip at the right end is as wide as the bar is high.
    return width + GetStatusBar()->GetSize().y;
}

void MainWindow::PlaceAtStart(const wxSize& minimum_client) {
    SetMinClientSize(minimum_client);
    const wxSize minimum = GetMinSize();
    std::vector<ScreenArea> screens;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect area = wxDisplay(i).GetGeometry();
        screens.push_back({area.x, area.y, area.width, area.height});
    }
    const std::optional<WindowPlace> stored = LoadWindowPlace(folder_ + kWindowFileName);
    if (stored && PlaceFits(*stored, minimum.x, minimum.y, screens)) {
        SetSize(stored->x, stored->y, stored->width, stored->height);
        normal_rect_ = GetRect();
        if (stored->maximized) Maximize(true);
        place_at_start_ = *stored;
    } else {
        // Unreadable, damaged or out of reach: as on a first start, without a word.
        SetSize(kInitialSize);
        CentreOnScreen();
        normal_rect_ = GetRect();
        place_at_start_ = CurrentPlace();
    }
    // The normal rectangle is what the window has while neither maximized nor minimized.
    auto track = [this](wxEvent& event) {
        if (!IsMaximized() && !IsIconized() && !IsFullScreen()) normal_rect_ = GetRect();
        event.Skip();
    };
    Bind(wxEVT_SIZE, track);
    Bind(wxEVT_MOVE, track);
}

WindowPlace MainWindow::CurrentPlace() const {
    return WindowPlace{normal_rect_.x, normal_rect_.y, normal_rect_.width, normal_rect_.height, IsMaximized()};
}

void MainWindow::KeepWindowPlace() {
    const WindowPlace place = CurrentPlace();
    if (place == place_at_start_) return;
    // Only the size and place are lost when this fails: the next start opens as the first.
    if (SaveWindowPlace(folder_ + kWindowFileName, place)) place_at_start_ = place;
}

void MainWindow::FormCreate() {
    try {
        SetTooltipBackground(wxColour(0, 255, 0));
        Bind(wxEVT_ICONIZE, &MainWindow::OnIconize, this);
        LoadKeywords();
        if (const std::optional<AppError> problem = LoadSettings(folder_ + kSettingsFileName, *this))
            dialogs_.ShowError(problem->message());
    } catch (...) {
        // Start-up goes on: the box shows the error and the window opens as it stands.
        ShowCurrentError(dialogs_);
    }
}

void MainWindow::LoadKeywords() {
    const std::string path = folder_ + kKeywordFileName;
    std::optional<std::string> text;
    try {
        text = keyword_file_.Load(path);
    } catch (...) {
        keyword_file_.Shown(KeywordEditorUtf8());
        throw;
    }
    if (text) keyword_editor_->ChangeValue(EditorTextToWx(*text));
    // What the editor gives back is what it shows; anything else it could not hold.
    keyword_file_.Shown(KeywordEditorUtf8());
    if (!keyword_file_.Faithful()) dialogs_.ShowError(UnfaithfulKeywordFileMessage(path));
}

bool MainWindow::SaveKeywordsAtExit(bool can_ask) {
    keywords_saved_ = true;
    const std::string path = folder_ + kKeywordFileName;
    try {
        const KeywordExitPlan plan = keyword_file_.PlanExit(path, KeywordEditorUtf8());
        if (SaveKeywordListAtExit(path, plan, can_ask ? &dialogs_ : nullptr,
                                  KeepingPlaces{state_folder_, std::time(nullptr)}) == ExitOutcome::Exit)
            return true;
    } catch (...) {
        // Out of memory while the window goes away: a throw would end the program there.
        if (!can_ask) return true;
    }
    keywords_saved_ = false;
    return false;
}

void MainWindow::TellKeptKeywordLists() {
    std::vector<std::string> folders{folder_};
    if (!state_folder_.empty() && state_folder_ != folder_) folders.push_back(state_folder_);
    const std::vector<std::string> kept = ClaimUnsavedLists(folders);
    if (!kept.empty()) dialogs_.ShowInformation(UnsavedListsNotice(folder_ + kKeywordFileName, kept));
}

std::string MainWindow::KeywordEditorUtf8() const { return std::string(keyword_editor_->GetValue().utf8_str()); }

FlatButton* MainWindow::ToolButton(ToolCommand command) const {
    return tool_buttons_.at(static_cast<std::size_t>(command));
}

std::string MainWindow::KeywordText() const { return EditorTextFromWx(keyword_editor_->GetValue()); }

void MainWindow::AppendKeywordLines(const std::vector<std::string>& lines) {
    const std::string current = KeywordText();
    const std::string joined = veldrane::AppendKeywordLines(current, lines);
    if (joined.size() > current.size()) keyword_editor_->AppendText(EditorTextToWx(joined.substr(current.size())));
}

wxMenu* MainWindow::BuildTrayMenu() {
    auto* menu = new wxMenu;
    const auto& entries = TrayMenuEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TrayMenuEntry& entry = entries[i];
        if (!entry.command) {
            menu->AppendSeparator();
        } else if (visibility_.IsListed(*entry.command)) {
            menu->Append(kTrayFirstId + static_cast<int>(i), TrGbk(entry.caption))
                ->Enable(visibility_.IsEnabled(*entry.command));
        }
    }
    return menu;
}

int MainWindow::TrayItemId(const std::string& name) {
    const auto& entries = TrayMenuEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) return kTrayFirstId + static_cast<int>(i);
    }
    return wxID_NONE;
}

void MainWindow::RunToolCommand(ToolCommand command) {
    switch (command) {
        case ToolCommand::Search: StartSearch(); break;
        case ToolCommand::Stop: StopSearch(); break;
        case ToolCommand::Save: SaveResultsCommand(); break;
        case ToolCommand::Progress: SaveProgressCommand(); break;
        case ToolCommand::Create: ShowBuilder(); break;
        case ToolCommand::Merge: MergeCommand(); break;
        case ToolCommand::HomePage: OpenHomePage(); break;
        case ToolCommand::About: ShowAboutBox(); break;
        case ToolCommand::Exit: Close(); break;
    }
}

void MainWindow::RunTrayCommand(TrayCommand command) {
    switch (command) {
        case TrayCommand::Show: ShowFromTray(); break;
        case TrayCommand::Hide: HideToTray(); break;
        case TrayCommand::Contact: ContactMaker(); break;
        case TrayCommand::HomePage: OpenHomePage(); break;
        case TrayCommand::About: ShowAboutBox(); break;
        case TrayCommand::Exit: Close(); break;
    }
}

void MainWindow::StartSearch() { run_->Run().StartSearch(); }
void MainWindow::StopSearch() { run_->Run().StopSearch(); }
void MainWindow::SaveProgressCommand() { run_->Run().SaveProgressCommand(); }

std::int32_t MainWindow::KeywordIndex() const { return run_->Run().KeywordIndex(); }

void MainWindow::SaveResultsCommand() {
    if (SaveResults(results_, dialogs_)) journal_->ListSaved(results_.size());
}

void MainWindow::StartJournal() {
    if (const std::optional<JournalProblem> problem = journal_->TakeStartProblem())
        dialogs_.ShowError(JournalProblemMessage(*problem));
    if (const std::optional<KeptHarvest> offer = journal_->HarvestToOffer())
        journal_->AnswerOffer(dialogs_.Confirm(OfferQuestion(offer->unsaved)) == ConfirmAnswer::Yes, results_);
}

void MainWindow::ShowBuilder() { builder_->ShowBuilder(); }

// The merge runs on a worker behind its progress window; one at a time.
void MainWindow::MergeCommand() {
    if (merge_) return;
    std::optional<MergeFiles> files = ChooseMergeFiles(dialogs_);
    if (!files) return;
    BeginMerge(*this);
    ToolButton(ToolCommand::Merge)->Enable(false);
    merge_ = new MergeProgress(
        this,
        [files = std::move(*files)](const MergeWatch& watch) {
            return MergeAddressFiles(files.sources, files.target, {}, watch);
        },
        [this](const MergeOutcome& outcome) { OnMergeEnded(outcome); });
}

void MainWindow::OnMergeEnded(const MergeOutcome& outcome) {
    merge_->Destroy();
    merge_ = nullptr;
    ToolButton(ToolCommand::Merge)->Enable(true);
    try {
        EndMerge(*this, outcome);
    } catch (...) {
        ShowCurrentError(dialogs_);
    }
}

void MainWindow::OpenHomePage() { shell_.Open(HomePageAddress()); }

void MainWindow::ContactMaker() { shell_.Open(ContactMailLink()); }

void MainWindow::ShowAboutBox() { about_box_->ShowAbout(); }

void MainWindow::ShowFromTray() {
    visibility_.MarkShown();
    Show(true);
    if (IsIconized()) Iconize(false);
}

void MainWindow::HideToTray() {
    if (visibility_.HideToTray()) Hide();
}

void MainWindow::CloseWithoutAsking() {
    Close(true);
    // Outside wx's own events the deferred destruction needs an idle pass.
    wxWakeUpIdle();
}

bool MainWindow::ExitRefused() {
    const std::string question = ExitQuestion(journal_->Unsaved(results_.size()), journal_->KeepsTheList());
    return veldrane::ExitRefused(dialogs_.Confirm(question));
}

void MainWindow::OnClose(wxCloseEvent& event) {
    // A run in progress is simply left: nothing of it waits, and what the browser still owes
    // it is dropped with the window.
    if (event.CanVeto() && ExitRefused()) {
        event.Veto();
        return;
    }
    // Before the window goes, so that what cannot be saved as it stands can still be asked.
    if (!SaveKeywordsAtExit(event.CanVeto())) {
        event.Veto();
        return;
    }
    KeepWindowPlace();
    Destroy();
}

void MainWindow::OnQueryEndSession(wxCloseEvent& event) {
    // Asked whether the session may end: the same question; "no" refuses the log-off.
    if (ExitRefused() && event.CanVeto()) {
        event.Veto();
        return;
    }
    KeepWindowPlace();
}

void MainWindow::OnIconize(wxIconizeEvent& event) {
    if (event.IsIconized() && visibility_.MinimizeHides()) HideToTray();
    event.Skip();
}

void MainWindow::SetEngineText(const std::string& text) { ShowKeepingBytes(engine_selector_, text); }

void MainWindow::SetKeywordIndex(std::int32_t value) { run_->Run().SetKeywordIndex(value); }

void MainWindow::SetNoRepeats(bool ticked) { no_repeats_box_->SetValue(ticked); }

void MainWindow::SetInterval(std::int32_t seconds) { interval_field_->SetValue(seconds); }

void MainWindow::SetPauseOnBlockPages(bool pause) { run_->Run().SetPauseOnBlockPages(pause); }

void MainWindow::SetProxy(const std::string& line, const ProxyRoute& route) {
    run_->Run().SetProxySetting(line, route);
}

void MainWindow::SetJitter(const std::string& line, std::int32_t percent) {
    run_->Run().SetJitterSetting(line, percent);
}

void MainWindow::SetBusyCursor(bool busy) {
    static wxCursor starting(wxCURSOR_ARROWWAIT);
    if (busy) wxBeginBusyCursor(&starting);
    else wxEndBusyCursor();
}

// The tooltip changes with every page; the picture is read from disk once.
void MainWindow::SetTrayTooltip(const std::string& text) {
    tray_tooltip_ = text;
    tray_->SetIcon(tray_picture_, ToWx(tray_tooltip_));
}

void MainWindow::ShowRunInTray(const std::string& keyword_line, std::int32_t found) {
    SetTrayTooltip(ApplicationTitle() + "\n" + LG("关键字：") + keyword_line + "\n" + LG("电邮：") +
                   std::to_string(found));
}

void MainWindow::ShowNoteInTray(const std::string& text) { SetTrayTooltip(tray_tooltip_ + "\n" + text); }

void MainWindow::NotifyIfOutOfSight(const std::string& text) {
    if (IsShown() && IsActive() && !IsIconized()) return;
    shell_.Notify(ApplicationTitle(), text);
}

void MainWindow::SetActivityText(const std::string& text) {
    SetStatusText(TrGbk(text), StatusField(StatusPanel::Activity));
}

void MainWindow::Repaint() {
    Refresh();
    Update();
}

}  // namespace veldrane
