// The "Email" list: a virtual list view that reads the ResultList, so that a very long
// list stays fluid, and the count in its status-bar panel. Flagged entries are grey with
// their flags as a tooltip; a context menu copies, saves, hides flagged entries and runs the
// mail check.
#pragma once

#include "harvest/mail_check.h"
#include "harvest/result_list.h"

#include <wx/listctrl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class wxMenu;
class wxStatusBar;

namespace veldrane {

// The context menu's commands, in its order.
enum class ListCommand { Copy, CopyAll, Save, HideFlagged, CheckMail };

class ResultListView : public wxListCtrl, public ResultListObserver {
public:
    ResultListView(wxWindow* parent, ResultList& results, wxStatusBar* status, int count_panel);
    ~ResultListView() override;

    // What 保存... runs (the toolbar's Save), and where the mail check shows its progress.
    void SetSaveCommand(std::function<void()> save) { save_ = std::move(save); }
    void SetActivityPanel(int panel) { activity_panel_ = panel; }
    // The resolver the mail check asks; the system's unless set.
    void SetMailCheckOptions(const MailCheckOptions& options) { mail_options_ = options; }

    // The menu as it stands now (the caller owns it), and the id of a command's item.
    wxMenu* BuildContextMenu() const;
    static int CommandId(ListCommand command);
    void RunCommand(ListCommand command);
    bool MailCheckRunning() const { return !pending_.empty(); }

    // The row selected; -1 for none.
    long SelectedRow() const;
    // The entry shown in `row`.
    std::size_t EntryAt(long row) const;
    // The tooltip of `row`: its flags, each with what it means; empty for none.
    wxString ToolTipAt(long row) const;

    void OnResultsCleared() override;
    void OnResultAppended(std::size_t index) override;
    void OnResultFlagsChanged() override;

private:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    void ShowCount();
    // Rows again from the list, once the current event is done: flags may change in bursts.
    void RebuildSoon();
    void Rebuild();
    void CopyToClipboard(const std::string& text);
    std::string ShownText(bool selected_only) const;
    void OpenContextMenu(const wxPoint& where);
    void OnPointerMoved(wxMouseEvent& event);
    void StartMailCheck();
    void OnMailAnswer(const std::string& domain, MailAnswer answer);
    void ShowActivity(const wxString& text);

    ResultList& results_;
    wxStatusBar* status_;
    int count_panel_;
    int activity_panel_ = -1;
    std::function<void()> save_;
    // The entries shown, in order, while flagged ones are hidden; empty and unused otherwise.
    std::vector<std::size_t> rows_;
    bool rows_hidden_ = false;  // whether rows_ is in use
    bool rebuild_asked_ = false;
    long tooltip_row_ = -1;
    mutable wxItemAttr flagged_attr_;

    MailCheckOptions mail_options_;
    std::unique_ptr<MailChecker> checker_;     // kept for the session: its answers are remembered
    std::unordered_set<std::string> pending_;  // the domains of the check under way not yet answered
    std::size_t asked_ = 0;
    std::size_t answered_ = 0;
    std::size_t without_mail_ = 0;
};

}  // namespace veldrane
