// The search run in the main window: the run's ports over the window's controls, the
// real browser, two wx timers and the program's dialogs.
#pragma once

#include "harvest/result_list.h"
#include "platform/app_dialogs.h"
#include "search/run_step_gate.h"
#include "search/search_run.h"
#include "search/ui/wx_run_timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxCheckBox;
class wxComboBox;
class wxFrame;
class wxTextCtrl;

namespace veldrane {

class EmbeddedBrowser;
class FlatButton;
class IntervalSpin;

// The main window's controls that the run reads or sets.
struct RunControls {
    wxFrame* frame;                                                    // repainted at start and finish
    std::function<void(StatusPanel, const std::string&)> show_status;  // the window's status bar
    wxComboBox* engine_selector;
    IntervalSpin* interval_field;
    wxCheckBox* no_repeats_box;
    wxTextCtrl* keyword_editor;
    FlatButton* search_button;
    FlatButton* stop_button;
};

// What the run tells a user who is not looking at the window (texts GBK).
struct RunNotices {
    std::function<void(const std::string& keyword_line, std::int32_t found)> progress;  // the tray's tooltip
    std::function<void(const std::string& text)> notify;  // a desktop notice, when the window is out of sight
};

struct SearchRunSetup {
    ProgressStore& progress;  // where the run's position is kept
    RunControls controls;
    EmbeddedBrowser& browser;
    AppDialogs& dialogs;  // the start-line prompt, the run's messages and the error box
    ResultList& results;
    RunNotices notices = {};
};

class SearchRunWiring {
public:
    explicit SearchRunWiring(const SearchRunSetup& setup);
    ~SearchRunWiring();
    SearchRunWiring(const SearchRunWiring&) = delete;
    SearchRunWiring& operator=(const SearchRunWiring&) = delete;

    SearchRun& Run() { return *run_; }
    const WxRunTimer& PollTimer() const { return *poll_timer_; }
    const WxRunTimer& AutosaveTimer() const { return *autosave_timer_; }

    // Runs a user command now, or once the run's blocking step in progress is over.
    void Command(std::function<void()> command);
    // The same for Stop, Exit and closing: a page's text still awaited is given up at once
    // (the page then counts as one without a body), so they wait for nothing. Others wait,
    // since giving the page up would cost its addresses.
    void EndingCommand(std::function<void()> command);
    bool InBlockingStep() const { return gate_.Blocked(); }

private:
    class WindowPorts;
    class GatedBrowser;
    class Services;

    AppDialogs& dialogs_;
    EmbeddedBrowser& browser_;
    RunStepGate gate_;
    std::unique_ptr<WindowPorts> window_;
    std::unique_ptr<GatedBrowser> gated_browser_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<WxRunTimer> poll_timer_;
    std::unique_ptr<WxRunTimer> autosave_timer_;
    std::unique_ptr<SearchRun> run_;
};

}  // namespace veldrane
