// The search run: walks the result pages of every keyword line through the browser,
// harvests each page's addresses into the result list, and keeps the run's position.
// One instance lives as long as the main window; every operation runs on the UI thread.
#pragma once

#include "harvest/result_list.h"
#include "search/engine_catalogue.h"
#include "search/run_ports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldrane {

struct RunPorts {
    RunBrowser& browser;
    RunTimer& poll_timer;      // page checks, interval from the interval field
    RunTimer& autosave_timer;  // settings written every 30 minutes during a run
    RunWindow& window;
    RunDialogs& dialogs;
    RunServices& services;
    ProgressStore& progress;  // the settings file
};

inline constexpr std::int32_t kAutosaveIntervalMs = 30 * 60 * 1000;
// Ticks without completion after which a page is taken as far as it has loaded.
inline constexpr std::int32_t kMaxWaitTicks = 10;

// Errors leave these operations as AppError; the window shows them in the error box.
class SearchRun {
public:
    SearchRun(RunPorts ports, ResultList& results);

    // The Search command.
    void StartSearch();
    void OnPollTimer();
    void OnDocumentComplete();
    // The Stop command: the page in progress is still harvested, then the run ends.
    void StopSearch();
    // The "进程" command: writes the settings file and confirms.
    void SaveProgressCommand();
    void OnAutosaveTimer();

    // Line 2 of the settings file, applied at start-up.
    void SetKeywordIndex(std::int32_t value) { keyword_index_ = value; }
    // From the start of a run to its end; Stop ends it at the next page boundary.
    bool Running() const { return running_; }
    // On by default: a verification page pauses the run until the view shows another page.
    void SetPauseOnBlockPages(bool pause) { pause_on_block_pages_ = pause; }

    // 0-based line to begin next; while a keyword is in progress, its 1-based number.
    std::int32_t KeywordIndex() const { return keyword_index_; }

private:
    // Makes the first request of a run.
    void RequestNextPage();
    void ProcessPage();
    void FinishSearch();
    std::vector<std::string> KeywordLines();
    // What the settings file receives now.
    RunProgress CurrentProgress();
    std::int32_t PollIntervalMs();
    // Starts the keyword at `line`; with no catalogue row the keyword text itself is the address.
    void BeginKeyword(std::optional<EngineId> engine, const std::string& line);
    // Requests page `page_index_` of the current keyword and waits for it.
    void RequestPage(std::optional<EngineId> engine, bool first_request);
    // Navigates to CurrentUrl and starts the poll timer.
    void AwaitPage();
    // A page is due: paused on when it is a block page, else processed.
    void TakePage();
    bool ShowsBlockPage();
    void ResumeUnlessBlocked();
    // The activity text says whether the page just read was cut at its bound.
    void NoteCutPage(bool cut);

    RunPorts ports_;
    ResultList& results_;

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
    bool running_ = false;
    bool pause_on_block_pages_ = true;
    // Paused on a block page: no request out, the poll timer off, CurrentUrl to be asked again.
    bool paused_ = false;
    bool last_page_cut_ = false;
};

}  // namespace veldrane
