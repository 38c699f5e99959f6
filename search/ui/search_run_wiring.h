// The search run in the main window: the run's ports over the window's controls, the
// real browser, three wx timers and the program's dialogs. Nothing here waits: the
// browser's answers come back as events, and every command reaches the run at once.
#pragma once

#include "harvest/result_list.h"
#include "platform/app_dialogs.h"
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
    const EngineCatalogue& catalogue;  // outlives the wiring
    HarvestJournal& journal;           // where every harvested page is kept
    RunNotices notices = {};
};

class SearchRunWiring {
public:
    explicit SearchRunWiring(const SearchRunSetup& setup);
    ~SearchRunWiring();
    SearchRunWiring(const SearchRunWiring&) = delete;
    SearchRunWiring& operator=(const SearchRunWiring&) = delete;

    SearchRun& Run() { return *run_; }
    const SearchRun& Run() const { return *run_; }
    const WxRunTimer& PollTimer() const { return *poll_timer_; }
    const WxRunTimer& AutosaveTimer() const { return *autosave_timer_; }

private:
    class WindowPorts;
    class BrowserPort;
    class Services;

    AppDialogs& dialogs_;
    EmbeddedBrowser& browser_;
    // The browser's answers reach the run only while this wiring lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<WindowPorts> window_;
    std::unique_ptr<BrowserPort> browser_port_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<WxRunTimer> poll_timer_;
    std::unique_ptr<WxRunTimer> autosave_timer_;
    std::unique_ptr<WxRunTimer> pause_timer_;
    std::unique_ptr<SearchRun> run_;
};

}  // namespace veldrane
