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

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldrane::fakes {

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
    std::int64_t document_after_ms = 0;    // when the new page's document replaces the old one
    std::int64_t complete_after_ms = 500;  // negative: the page never reports completion
    bool fail_navigate = false;
    std::function<void()> on_complete;
    std::vector<std::string> navigations;
    std::vector<std::int64_t> navigation_times;

    void Navigate(const std::string& url) override {
        navigations.push_back(url);
        navigation_times.push_back(clock_.Now());
        if (fail_navigate) throw AppError("navigate failed");
        Load(url);
    }
    // The user's own navigation in the view: loads like the run's, but is not the run's request.
    void UserNavigate(const std::string& url) { Load(url); }
    bool HasDocument() const override { return has_document_; }
    std::optional<std::string> BodyText() override { return body_; }
    ShownPage Shown() const override { return shown_; }

private:
    void Load(const std::string& url) {
        const int generation = ++generation_;
        std::optional<std::string> body = page_for(url);
        const ShownPage shown{status_for(url), url, cut_for(url)};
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

class FakeServices : public RunServices {
public:
    std::string local_address = "192.168.1.20";
    std::vector<std::string> calls;  // "pause 500", "clear"

    void Pause(std::int32_t ms) override { calls.push_back("pause " + std::to_string(ms)); }
    void ClearBrowserData() override { calls.push_back("clear"); }
    std::string LocalAddress() override { return local_address; }
};

// The settings file as the run leaves it, without a folder: the text of the last save.
class FakeProgressStore : public ProgressStore {
public:
    std::optional<std::string> saved;  // as the settings file would hold it
    bool fail = false;                 // every save fails as a write into a folder that is gone

    void Save(const RunProgress& progress) override {
        if (fail) throw AppError("I/O error 2");
        saved = FormatSettings(progress);
    }
    std::vector<std::string> Lines() const { return saved ? SplitTextLines(*saved) : std::vector<std::string>(); }
};

// A main window's worth of run: the fakes wired to a SearchRun as the real window wires
// its controls, with the error box recording what would reach the user.
struct RunRig {
    RunRig()
        : browser(clock), poll_timer(clock, PollIntervalMs(kIntervalDefault)), autosave_timer(clock, 0),
          run(RunPorts{browser, poll_timer, autosave_timer, window, dialogs, services, settings}, results) {
        results.SetNoRepeatsSource([this] { return window.no_repeats; });
        poll_timer.on_tick = [this] { Handle([this] { run.OnPollTimer(); }); };
        autosave_timer.on_tick = [this] { Handle([this] { run.OnAutosaveTimer(); }); };
        browser.on_complete = [this] { run.OnDocumentComplete(); };
    }

    // A command or event handler: an AppError ends it and goes to the error box.
    void Handle(const std::function<void()>& handler) {
        try {
            handler();
        } catch (const AppError& e) {
            errors.push_back(e.what());
        }
    }
    void Search(std::optional<std::string> start_line) {
        dialogs.input_answers.push_back(std::move(start_line));
        Handle([this] { run.StartSearch(); });
    }
    // Lets simulated time pass until the run is idle again (or `limit_ms` has passed).
    void RunToEnd(std::int64_t limit_ms = 24 * 3600 * 1000) {
        const std::int64_t step = 1000;
        for (std::int64_t spent = 0; poll_timer.IsEnabled() && spent < limit_ms; spent += step) clock.Advance(step);
    }

    FakeClock clock;
    FakeBrowser browser;
    FakeTimer poll_timer;
    FakeTimer autosave_timer;
    FakeWindow window;
    FakeAppDialogs dialogs;
    FakeServices services;
    FakeProgressStore settings;
    ResultList results;
    SearchRun run;
    std::vector<std::string> errors;
};

}  // namespace veldrane::fakes
