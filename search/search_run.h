// The search run: walks the result pages of every keyword line through the browser,
// harvests each page's addresses into the result list, and keeps the run's position.
// One instance lives as long as the main window; every operation runs on the UI thread.
// It is a state machine: each handler takes one step and returns; the steps that take time
// (the pause and clearing at the start, a page's text) are asked of the ports and answer later.
#pragma once

#include "harvest/result_list.h"
#include "search/engine_catalogue.h"
#include "search/run_ports.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldrane {

struct RunPorts {
    RunBrowser& browser;
    RunTimer& poll_timer;      // page checks, interval from the interval field
    RunTimer& autosave_timer;  // settings written every 30 minutes during a run
    RunTimer& pause_timer;     // the pause before the browser data is cleared
    RunWindow& window;
    RunDialogs& dialogs;
    RunServices& services;
    ProgressStore& progress;  // the settings file
    HarvestJournal& journal;  // every harvested page, before the list shows it
};

inline constexpr std::int32_t kAutosaveIntervalMs = 30 * 60 * 1000;
// Ticks without completion after which a page is taken as far as it has loaded.
inline constexpr std::int32_t kMaxWaitTicks = 10;
// The pause between "清空IE数据..." and the clearing itself.
inline constexpr std::int32_t kClearingPauseMs = 500;

// Where a run stands: what it waits for.
enum class RunStep {
    Idle,          // no run in progress
    Pausing,       // the start's pause, before the browser data is cleared
    Clearing,      // the browser data being cleared
    AwaitingPage,  // a request out, the poll timer on
    AwaitingText,  // the page's text asked for, to harvest it or pause on it
    Paused,        // on a block page, until the view shows another page
    CheckingView,  // paused, and the text of the page the view now shows asked for
};

// Errors leave these operations as AppError; the window shows them in the error box.
class SearchRun {
public:
    // The catalogue is the program's, and outlives the run.
    SearchRun(RunPorts ports, ResultList& results, const EngineCatalogue& catalogue);

    // The Search command.
    void StartSearch();
    void OnPauseTimer();
    void OnPollTimer();
    void OnDocumentComplete();
    // The Stop command: the page in progress is still harvested, then the run ends. A run
    // with no page ahead (paused on a block page, or still starting) ends at once.
    void StopSearch();
    // The "进程" command: writes the settings file and confirms.
    void SaveProgressCommand();
    void OnAutosaveTimer();

    // Line 2 of the settings file, applied at start-up.
    void SetKeywordIndex(std::int32_t value) { keyword_index_ = value; }
    // From the start of a run to its end; Stop ends it at the next page boundary.
    bool Running() const { return step_ != RunStep::Idle; }
    RunStep Step() const { return step_; }
    // On by default: a verification page pauses the run until the view shows another page.
    void SetPauseOnBlockPages(bool pause) { pause_on_block_pages_ = pause; }

    // 0-based line to begin next; while a keyword is in progress, its 1-based number.
    std::int32_t KeywordIndex() const { return keyword_index_; }

private:
    void OnBrowserDataCleared(std::uint64_t request);
    // Makes the first request of a run.
    void RequestNextPage();
    // Asks for the text of the page shown, entering `step` until it comes.
    void RequestText(RunStep step);
    void OnText(std::uint64_t request, const PageText& text);
    void ProcessPage(const std::string& body);
    void FinishSearch();
    std::vector<std::string> KeywordLines();
    // What the settings file receives now.
    RunProgress CurrentProgress();
    std::int32_t PollIntervalMs();
    // Starts the keyword at `line`; with no catalogue row the keyword text itself is the address.
    void BeginKeyword(const SearchEngine* engine, const std::string& line);
    // The row the engine selector names now; nullptr when none.
    const SearchEngine* SelectedEngine();
    // Requests page `page_index_` of the current keyword and waits for it.
    void RequestPage(const SearchEngine* engine, bool first_request);
    // Navigates to CurrentUrl and starts the poll timer.
    void AwaitPage();
    // A page's text has come: paused on when it is a block page, else processed.
    void TakePage(const PageText& text);
    bool IsBlock(const PageText& text);
    // The text of the page the view shows while paused: the run goes on unless it is a block page too.
    void ResumeUnlessBlocked(const PageText& text);
    // The activity text says whether the page just read was cut at its bound.
    void NoteCutPage(bool cut);

    RunPorts ports_;
    ResultList& results_;
    const EngineCatalogue& catalogue_;

    std::int32_t keyword_index_ = 0;
    std::int32_t page_index_ = 0;
    bool stop_requested_ = false;
    bool has_next_page_ = false;
    std::int32_t wait_ticks_ = 0;
    bool page_complete_ = false;  // the browser reported a completed load since the last request
    std::string url_base_;
    std::string page_param_;
    std::string current_url_;
    std::string keyword_;  // the text of the keyword line in progress
    // Until a run has begun, KeywordIndex still holds the stored line itself.
    bool run_begun_ = false;
    bool pause_on_block_pages_ = true;
    // Paused: no request out, the poll timer off, CurrentUrl to be asked again.
    RunStep step_ = RunStep::Idle;
    // Numbers every clearing and text request: an answer to any but the latest is dropped.
    std::uint64_t request_ = 0;
    // The view completed a page while its text was being checked: check again if still blocked.
    bool view_changed_ = false;
    bool last_page_cut_ = false;
};

}  // namespace veldrane
