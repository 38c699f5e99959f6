// Fakes of the run's ports, driven by a fake clock: timers tick and pages complete
// at simulated times, so whole runs take no real time and need no display.
#pragma once

#include "app/persistence_files.h"
#include "harvest/result_list.h"
#include "platform/text.h"
#include "search/poll_interval.h"
#include "search/run_ports.h"
#include "search/search_run.h"
#include "tests/support/fake_app_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldrane::fakes {

// The address a run asks for: `keyword`'s result page `counter` on a built-in engine.
inline std::string ResultPageUrl(EngineId engine, const std::string& keyword, std::int32_t counter, bool first) {
    const SearchEngine& row = BuiltInEngine(engine);
    return BuildUrlBase(row, EncodeKeyword(row, keyword)) + BuildPageParam(row, counter, first);
}

// One poll of a run started with the interval field's initial 8 seconds.
inline constexpr std::int64_t kTick = 8000;

class FakeTimer;

class FakeClock {
public:
    std::int64_t Now() const { return now_; }
    void At(std::int64_t when, std::function<void()> fn) { events_.emplace(when, std::move(fn)); }
    void Attach(FakeTimer* timer) { timers_.push_back(timer); }
    // Runs every event and tick due up to Now() + ms, in time order; at equal times
    // one-shot events (page loads) come before timer ticks.
    void Advance(std::int64_t ms);

private:
    std::int64_t now_ = 0;
    std::multimap<std::int64_t, std::function<void()>> events_;
    std::vector<FakeTimer*> timers_;
};

class FakeTimer : public RunTimer {
public:
    FakeTimer(FakeClock& clock, std::int32_t interval_ms) : clock_(clock), interval_(interval_ms) {
        clock_.Attach(this);
    }
    // Setting the interval of a running timer restarts its period.
    void SetIntervalMs(std::int32_t ms) override {
        interval_ = ms;
        if (enabled_) due_ = clock_.Now() + ms;
    }
    void Enable() override {
        if (enabled_) return;
        enabled_ = true;
        due_ = clock_.Now() + interval_;
    }
    void Disable() override { enabled_ = false; }
    bool IsEnabled() const override { return enabled_; }

    std::int32_t interval() const { return interval_; }
    std::int64_t due() const { return due_; }
    int ticks = 0;
    std::function<void()> on_tick;

    void Fire() {
        ++ticks;
        due_ += interval_;
        if (on_tick) on_tick();
    }

private:
    FakeClock& clock_;
    std::int32_t interval_;
    bool enabled_ = false;
    std::int64_t due_ = 0;
};

inline void FakeClock::Advance(std::int64_t ms) {
    const std::int64_t target = now_ + ms;
    for (;;) {
        FakeTimer* next_timer = nullptr;
        for (FakeTimer* t : timers_)
            if (t->IsEnabled() && t->due() <= target && (!next_timer || t->due() < next_timer->due())) next_timer = t;
        auto next_event = events_.begin();
        const bool event_due = next_event != events_.end() && next_event->first <= target;
        if (event_due && (!next_timer || next_event->first <= next_timer->due())) {
            now_ = next_event->first;
            auto fn = std::move(next_event->second);
            events_.erase(next_event);
            fn();
        } else if (next_timer) {
            now_ = next_timer->due();
            next_timer->Fire();
        } else {
            break;
        }
    }
    now_ = target;
}

// Every page loads after a delay; what it shows comes from `page_for` (nullopt: no body).
// A text read answers after `text_after_ms` with what the page showed when asked.
class FakeBrowser : public RunBrowser {
public:
    explicit FakeBrowser(FakeClock& clock) : clock_(clock) {}

    std::function<std::optional<std::string>(const std::string& url)> page_for = [](const std::string&) {
        return std::optional<std::string>(std::string());
    };
    // The HTTP status each address answers with.
    std::function<std::int32_t(const std::string& url)> status_for = [](const std::string&) { return 200; };
    // Addresses whose text comes cut at the page bound.
    std::function<bool(const std::string& url)> cut_for = [](const std::string&) { return false; };
    std::function<std::string(const std::string& url)> title_for = [](const std::string&) { return std::string(); };
    // The Retry-After header each address answers with ("" none).
    std::function<std::string(const std::string& url)> retry_after_for = [](const std::string&) {
        return std::string();
    };
    // How each address fails to come through the proxy in effect when it is asked for.
    std::function<ProxyFailure(const std::string& url, const ProxyRoute& route)> proxy_failure_for =
        [](const std::string&, const ProxyRoute&) { return ProxyFailure::None; };
    std::int64_t document_after_ms = 0;    // when the new page's document replaces the old one
    std::int64_t complete_after_ms = 500;  // negative: the page never reports completion
    std::int64_t text_after_ms = 0;        // negative: held until the test answers (AnswerHeldTexts)
    bool fail_navigate = false;
    std::function<void()> on_complete;
    // How an answer reaches the run: as an event handler would (the rig routes errors).
    std::function<void(const std::function<void()>&)> deliver = [](const std::function<void()>& step) { step(); };
    int text_requests = 0;
    int rereads = 0;
    int texts_pending = 0;
    int most_texts_pending = 0;  // reads out at the same time, at most
    std::vector<std::string> navigations;
    std::vector<std::int64_t> navigation_times;
    std::vector<ProxyRoute> navigation_routes;  // the proxy in effect at each navigation
    ProxyRoute route;                           // the proxy in effect now

    void Navigate(const std::string& url) override {
        navigations.push_back(url);
        navigation_times.push_back(clock_.Now());
        navigation_routes.push_back(route);
        if (fail_navigate) throw AppError("navigate failed");
        Load(url);
    }
    // The user's own navigation in the view: loads like the run's, but is not the run's request.
    void UserNavigate(const std::string& url) { Load(url); }
    bool HasDocument() const override { return has_document_; }
    void RereadText(std::function<void(PageText)> answer) override {
        ++rereads;
        RequestText(std::move(answer));
    }
    void RequestText(std::function<void(PageText)> answer) override {
        ++text_requests;
        most_texts_pending = std::max(most_texts_pending, ++texts_pending);
        auto reply = [this, answer = std::move(answer), text = body_] {
            --texts_pending;
            deliver([&] { answer(text); });
        };
        if (text_after_ms < 0) held_texts_.push_back(std::move(reply));
        else clock_.At(clock_.Now() + text_after_ms, std::move(reply));
    }
    ShownPage Shown() const override { return shown_; }
    // The page shown writes itself anew, with no load.
    void RewriteInPlace(std::optional<std::string> text, std::string title = {}) {
        body_ = std::move(text);
        shown_.title = std::move(title);
    }
    void UseProxy(const ProxyRoute& r) override { route = r; }
    // Answers every read held so far, oldest first.
    void AnswerHeldTexts() {
        std::vector<std::function<void()>> held = std::move(held_texts_);
        held_texts_.clear();
        for (auto& reply : held) reply();
    }

private:
    void Load(const std::string& url) {
        const int generation = ++generation_;
        std::optional<std::string> body = page_for(url);
        ShownPage shown{status_for(url),     url, cut_for(url), title_for(url), proxy_failure_for(url, route),
                        retry_after_for(url)};
        shown.answered_at = 1700000000 + clock_.Now() / 1000;
        clock_.At(clock_.Now() + document_after_ms, [this, generation, body, shown] {
            if (generation != generation_) return;
            has_document_ = true;
            body_ = body;
            shown_ = shown;
        });
        if (complete_after_ms >= 0)
            clock_.At(clock_.Now() + complete_after_ms, [this, generation] {
                if (generation == generation_ && on_complete) on_complete();
            });
    }

    FakeClock& clock_;
    int generation_ = 0;
    std::vector<std::function<void()>> held_texts_;
    bool has_document_ = false;
    std::optional<std::string> body_;
    ShownPage shown_;
};

class FakeWindow : public RunWindow {
public:
    std::string engine_text;
    std::int32_t interval_seconds = kIntervalDefault;
    bool no_repeats = false;
    std::string keyword_text;
    bool search_enabled = true;
    bool stop_enabled = true;
    std::map<StatusPanel, std::string> panels;
    std::vector<std::string> activity_log;  // every text written to the activity panel
    int repaints = 0;
    std::string progress_line;
    std::int32_t progress_found = -1;
    std::vector<std::string> notices;

    std::string EngineText() override { return engine_text; }
    std::int32_t IntervalSeconds() override { return interval_seconds; }
    bool NoRepeats() override { return no_repeats; }
    std::string KeywordText() override { return keyword_text; }
    void SetSearchEnabled(bool enabled) override { search_enabled = enabled; }
    void SetStopEnabled(bool enabled) override { stop_enabled = enabled; }
    void SetStatusText(StatusPanel panel, const std::string& text) override {
        panels[panel] = text;
        if (panel == kPanelActivity) activity_log.push_back(text);
    }
    void Repaint() override { ++repaints; }
    void ShowProgress(const std::string& keyword_line, std::int32_t found) override {
        progress_line = keyword_line;
        progress_found = found;
    }
    void Notify(const std::string& text) override { notices.push_back(text); }
};

// The clearing answers after `clear_after_ms`, or when the test says (negative).
class FakeServices : public RunServices {
public:
    explicit FakeServices(FakeClock& clock) : clock_(clock) {}

    std::string local_address = "192.168.1.20";
    std::int64_t clear_after_ms = 0;
    std::vector<std::int64_t> clearings;  // when each clearing was asked for
    std::function<void(const std::function<void()>&)> deliver = [](const std::function<void()>& step) { step(); };

    void ClearBrowserData(std::function<void()> done) override {
        clearings.push_back(clock_.Now());
        auto reply = [this, done = std::move(done)] { deliver(done); };
        if (clear_after_ms < 0) held_.push_back(std::move(reply));
        else clock_.At(clock_.Now() + clear_after_ms, std::move(reply));
    }
    std::string LocalAddress() override { return local_address; }
    // Answers the oldest clearing held.
    void AnswerHeldClearing() {
        std::function<void()> done = std::move(held_.front());
        held_.pop_front();
        done();
    }

private:
    FakeClock& clock_;
    std::deque<std::function<void()>> held_;
};

// The settings file as the run leaves it, without a folder: the text of the last save.
class FakeProgressStore : public ProgressStore {
public:
    std::optional<std::string> saved;  // as the settings file would hold it
    bool fail = false;                 // every save fails as a write into a folder that is gone

    void Save(const RunProgress& progress) override {
        // As SaveProgress reports it.
        if (fail)
            throw AppError(FileError{.action = FileAction::Create,
                                     .path = std::string("/gone/") + kSettingsFileName,
                                     .err = ENOENT,
                                     .as_io_error = true});
        saved = FormatSettings(progress);
    }
    std::vector<std::string> Lines() const { return saved ? SplitTextLines(*saved) : std::vector<std::string>(); }
};

// The journal as the run feeds it: each call as a line, and with each page how many entries
// the list showed at that moment.
class FakeJournal : public HarvestJournal {
public:
    explicit FakeJournal(const ResultList& results) : results_(results) {}
    std::vector<std::string> calls;

    void BeginRun(const RunStart& s) override {
        calls.push_back("begin " + s.engine_key + " " + std::to_string(s.start_line) + " " +
                        std::to_string(s.keyword_lines));
    }
    void CommitPage(const FoundSource& source, std::span<const std::string_view> taken) override {
        std::string call = "page " + std::to_string(source.keyword_line) + " " + source.page_url + " shown " +
                           std::to_string(results_.FoundCount()) + ":";
        for (std::string_view a : taken) call += " " + std::string(a);
        calls.push_back(call);
    }
    void EndRun(RunEnding ending) override {
        calls.push_back(ending == RunEnding::Finished  ? "end finished"
                        : ending == RunEnding::Stopped ? "end stopped"
                                                       : "end other");
    }

private:
    const ResultList& results_;
};

// A main window's worth of run: the fakes wired to a SearchRun as the real window wires
// its controls, with the error box recording what would reach the user.
struct RunRig {
    RunRig()
        : browser(clock), poll_timer(clock, PollIntervalMs(kIntervalDefault)), autosave_timer(clock, 0),
          pause_timer(clock, 0), retry_timer(clock, 0), services(clock), journal(results),
          run(RunPorts{browser, poll_timer, autosave_timer, pause_timer, retry_timer, window, dialogs, services,
                       settings, journal},
              results, catalogue) {
        results.SetNoRepeatsSource([this] { return window.no_repeats; });
        poll_timer.on_tick = [this] { Handle([this] { run.OnPollTimer(); }); };
        autosave_timer.on_tick = [this] { Handle([this] { run.OnAutosaveTimer(); }); };
        pause_timer.on_tick = [this] { Handle([this] { run.OnPauseTimer(); }); };
        retry_timer.on_tick = [this] { Handle([this] { run.OnRetryTimer(); }); };
        browser.on_complete = [this] { run.OnDocumentComplete(); };
        browser.deliver = [this](const std::function<void()>& step) { Handle(step); };
        services.deliver = [this](const std::function<void()>& step) { Handle(step); };
    }

    // A command or event handler: an AppError ends it and goes to the error box.
    void Handle(const std::function<void()>& handler) {
        try {
            handler();
        } catch (const AppError& e) {
            errors.push_back(e.what());
        }
    }
    // The Search command alone: the run is then in its start's pause.
    void ClickSearch(std::optional<std::string> start_line) {
        dialogs.input_answers.push_back(std::move(start_line));
        Handle([this] { run.StartSearch(); });
    }
    // The Search command and the start's pause and clearing: the first request is out when
    // it returns (the clearing answering at once).
    void Search(std::optional<std::string> start_line) {
        ClickSearch(std::move(start_line));
        if (run.Step() == RunStep::Pausing) clock.Advance(kClearingPauseMs);
    }
    // Lets simulated time pass until the run is idle or paused (or `limit_ms` has passed).
    void RunToEnd(std::int64_t limit_ms = 24 * 3600 * 1000) {
        const std::int64_t step = 1000;
        auto going = [this] { return run.Step() != RunStep::Idle && run.Step() != RunStep::Paused; };
        for (std::int64_t spent = 0; going() && spent < limit_ms; spent += step) clock.Advance(step);
    }

    FakeClock clock;
    FakeBrowser browser;
    FakeTimer poll_timer;
    FakeTimer autosave_timer;
    FakeTimer pause_timer;
    FakeTimer retry_timer;
    FakeWindow window;
    FakeAppDialogs dialogs;
    FakeServices services;
    FakeProgressStore settings;
    ResultList results;
    EngineCatalogue catalogue = EngineCatalogue::BuiltIn();
    FakeJournal journal;
    SearchRun run;
    std::vector<std::string> errors;
};

}  // namespace veldrane::fakes
