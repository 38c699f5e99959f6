// What a search run needs of the world: the browser, three timers, the main window's
// controls, the dialogs, a store for its position and a few services. The window implements
// these for real; tests implement them with fakes and a fake clock. Nothing here waits: a
// step that takes time is asked for and answers later, from the event loop.
#pragma once

#include "harvest/found_source.h"
#include "harvest/run_journal.h"
#include "platform/message_dialogs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veldrane {

// What the browser knows of the page it shows, besides its text.
struct ShownPage {
    std::int32_t http_status = 0;  // the main document's response; 0 when there was none
    std::string url;               // the address that answered
    bool text_cut = false;         // the last text answered holds only the first part of the page
};

// The body's visible text as GBK, lines joined with CR LF; nullopt when the document has no
// body, is not HTML, or did not give its text in time.
using PageText = std::optional<std::string>;

class RunBrowser {
public:
    virtual ~RunBrowser() = default;
    // Starts loading and returns at once. May throw.
    virtual void Navigate(const std::string& url) = 0;
    // False until the first load has produced a document.
    virtual bool HasDocument() const = 0;
    // Asks for the text of the page shown and returns at once. `answer` is called once, later,
    // from the event loop (never from within this call), at the latest after the read's
    // time limit.
    virtual void RequestText(std::function<void(PageText)> answer) = 0;
    virtual ShownPage Shown() const = 0;
};

class RunTimer {
public:
    virtual ~RunTimer() = default;
    virtual void SetIntervalMs(std::int32_t ms) = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() const = 0;
};

// What the status bar shows for the run; where each one stands is the window's matter.
enum class StatusPanel { LineCount, Keyword, Found, Activity };
inline constexpr StatusPanel kPanelLineCount = StatusPanel::LineCount;  // keyword lines at the start
inline constexpr StatusPanel kPanelKeyword = StatusPanel::Keyword;      // 1-based line in progress
inline constexpr StatusPanel kPanelFound = StatusPanel::Found;          // addresses found
inline constexpr StatusPanel kPanelActivity = StatusPanel::Activity;    // what the run is doing

class RunWindow {
public:
    virtual ~RunWindow() = default;
    virtual std::string EngineText() = 0;        // engine selector's current text, GBK
    virtual std::int32_t IntervalSeconds() = 0;  // interval field's value; 1 when not a number
    virtual bool NoRepeats() = 0;                // de-duplicate box
    virtual std::string KeywordText() = 0;       // keyword editor's whole text, GBK
    virtual void SetSearchEnabled(bool enabled) = 0;
    virtual void SetStopEnabled(bool enabled) = 0;
    virtual void SetStatusText(StatusPanel panel, const std::string& text) = 0;  // GBK
    virtual void Repaint() = 0;
    // The keyword line in progress and the number found so far, for the tray icon (GBK).
    virtual void ShowProgress(const std::string& keyword_line, std::int32_t found) = 0;
    // A desktop notice for a user who may not be looking at the window (GBK).
    virtual void Notify(const std::string& text) = 0;
};

using RunDialogs = MessageDialogs;

// The run's position and options, as the settings file keeps them.
struct RunProgress {
    std::string engine_text;
    std::int32_t stored_line = 0;  // KeywordIndex - 1 once a run has begun
    bool no_repeats = false;
    std::int32_t interval = 8;  // the interval field's current value, not clamped
    bool pause_on_block_pages = true;
};

class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    // Throws AppError when the position cannot be kept.
    virtual void Save(const RunProgress& progress) = 0;
};

class RunServices {
public:
    virtual ~RunServices() = default;
    // Clears the browser's history, then its cache, and returns at once; `done` is called once,
    // later, from the event loop. Failures are dropped: the run starts all the same.
    virtual void ClearBrowserData(std::function<void()> done) = 0;
    virtual std::string LocalAddress() = 0;  // connectivity check
};

// Where the run keeps what it harvests, so that a crash or a kill loses nothing the list has
// shown. Never throws: a journal that fails is the window's matter, and the run goes on.
class HarvestJournal {
public:
    virtual ~HarvestJournal() = default;
    // The run's engine, start line and number of keyword lines; the journal notes the time.
    virtual void BeginRun(const RunStart& start) = 0;
    // A harvested page and the addresses the list took from it, before the list shows them.
    virtual void CommitPage(const FoundSource& source, std::span<const std::string_view> taken) = 0;
    virtual void EndRun(RunEnding ending) = 0;
};

}  // namespace veldrane
