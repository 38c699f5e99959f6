#include "search/search_run.h"

#include "harvest/address_extractor.h"
#include "platform/local_address.h"
#include "platform/text.h"
#include "search/block_pages.h"
#include "search/poll_interval.h"
#include "search/retry_after.h"
#include "search/run_messages.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace veldrane {
namespace {

// The statuses that ask a client to come back later; 403 does not.
bool AsksToComeBack(std::int32_t http_status) { return http_status == 429 || http_status == 503; }

std::function<std::uint32_t()> SeededDraw() {
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    return [generator] { return static_cast<std::uint32_t>((*generator)()); };
}

}  // namespace

SearchRun::SearchRun(RunPorts ports, ResultList& results, const EngineCatalogue& catalogue)
    : ports_(ports), results_(results), catalogue_(catalogue), draw_(SeededDraw()) {
    ports_.autosave_timer.SetIntervalMs(kAutosaveIntervalMs);
    ports_.pause_timer.SetIntervalMs(kClearingPauseMs);
    ports_.retry_timer.SetIntervalMs(kRetryTickMs);
}

void SearchRun::SetProxySetting(const std::string& line, const ProxyRoute& route) {
    proxy_line_ = line;
    program_proxy_ = route;
    // Outside a run the view's own loads go through it; a run sets the route for each request.
    if (!Running()) ports_.browser.UseProxy(route);
}

void SearchRun::SetJitterSetting(const std::string& line, std::int32_t percent) {
    jitter_line_ = line;
    jitter_percent_ = percent;
}

const SearchEngine* SearchRun::SelectedEngine() { return catalogue_.Find(ports_.window.EngineText()); }

std::vector<std::string> SearchRun::KeywordLines() { return SplitPageLines(ports_.window.KeywordText()); }

std::int32_t SearchRun::PollIntervalMs() {
    const std::int32_t ms = veldrane::PollIntervalMs(ports_.window.IntervalSeconds());
    return jitter_percent_ > 0 ? SpreadIntervalMs(ms, jitter_percent_, draw_()) : ms;
}

RunProgress SearchRun::CurrentProgress() {
    RunProgress values;
    values.engine_text = ports_.window.EngineText();
    values.stored_line = run_begun_ ? keyword_index_ - 1 : keyword_index_;
    values.no_repeats = ports_.window.NoRepeats();
    values.interval = ports_.window.IntervalSeconds();
    values.pause_on_block_pages = pause_on_block_pages_;
    values.proxy_line = proxy_line_;
    values.jitter_line = jitter_line_;
    return values;
}

void SearchRun::StartSearch() {
    RunWindow& window = ports_.window;
    if (ports_.services.LocalAddress() == kNotConnectedAddress) {
        ports_.dialogs.ShowInformation(NotConnectedText());
        return;
    }
    const std::vector<std::string> lines = KeywordLines();
    if (lines.empty()) throw AppError(NoKeywordsText());
    const SearchEngine* engine = SelectedEngine();
    if (!engine) throw AppError(EngineNotListedText(window.EngineText()));

    if (keyword_index_ == -1) keyword_index_ = 0;
    const std::optional<std::string> answer =
        ports_.dialogs.InputLine(StartLineTitle(), StartLinePrompt(), std::to_string(keyword_index_));
    if (!answer) return;
    const std::int32_t start_line = ParseIntOrThrow(*answer);
    const auto line_count = static_cast<std::int32_t>(lines.size());
    keyword_index_ = std::max(start_line, 0);
    if (keyword_index_ != 0 && keyword_index_ >= line_count) {
        ports_.dialogs.ShowMessage(StartLineBeyondListText());
        keyword_index_ = 0;
    }

    window.Repaint();
    results_.ClearResults();
    ports_.journal.BeginRun({engine->selector_key, keyword_index_, line_count, 0});
    BeginKeyword(engine, lines[keyword_index_]);
    page_index_ = engine->first_page_index;
    stop_requested_ = false;
    has_next_page_ = true;
    last_page_cut_ = false;
    resumed_from_.clear();
    retried_ = false;
    // A page still awaited from a run stopped before is not taken for this run's.
    ports_.poll_timer.Disable();
    ports_.retry_timer.Disable();
    ++request_;
    step_ = RunStep::Pausing;

    window.SetSearchEnabled(false);
    window.SetStopEnabled(true);
    ports_.poll_timer.SetIntervalMs(PollIntervalMs());
    window.SetStatusText(kPanelLineCount, std::to_string(line_count));
    window.SetStatusText(kPanelFound, std::to_string(results_.FoundCount()));
    window.SetStatusText(kPanelActivity, ClearingBrowserDataText());
    ports_.pause_timer.Disable();
    ports_.pause_timer.Enable();
}

void SearchRun::OnPauseTimer() {
    ports_.pause_timer.Disable();
    if (step_ != RunStep::Pausing) return;
    step_ = RunStep::Clearing;
    const std::uint64_t request = ++request_;
    ports_.services.ClearBrowserData([this, request] { OnBrowserDataCleared(request); });
}

void SearchRun::OnBrowserDataCleared(std::uint64_t request) {
    if (step_ != RunStep::Clearing || request != request_) return;
    ports_.window.SetStatusText(kPanelActivity, SearchingText());
    ports_.autosave_timer.Enable();
    try {
        RequestNextPage();
    } catch (const std::exception&) {
        // The run's first request must not fail the start; the poll timer carries on.
    }
}

void SearchRun::BeginKeyword(const SearchEngine* engine, const std::string& line) {
    url_base_ = engine ? BuildUrlBase(*engine, EncodeKeyword(*engine, line)) : UrlEncodeKeyword(TrimBlanks(line));
    keyword_ = line;
    ++keyword_index_;
    run_begun_ = true;
}

void SearchRun::RequestPage(const SearchEngine* engine, bool first_request) {
    page_param_ = engine ? BuildPageParam(*engine, page_index_, first_request) : std::string();
    current_url_ = url_base_ + page_param_;
    ++page_index_;
    AwaitPage();
}

void SearchRun::AwaitPage() {
    step_ = RunStep::AwaitingPage;
    ports_.window.SetStatusText(kPanelKeyword, std::to_string(keyword_index_));
    ports_.window.ShowProgress(std::string(TrimBlanks(keyword_)), results_.FoundCount());
    page_complete_ = false;
    const SearchEngine* engine = SelectedEngine();
    proxy_in_effect_ = engine && engine->proxy ? *engine->proxy : program_proxy_;
    ports_.browser.UseProxy(proxy_in_effect_);
    try {
        ports_.browser.Navigate(current_url_);
    } catch (const std::exception&) {
        // The poll timer then takes whatever document the browser holds.
    }
    ports_.poll_timer.Enable();
}

void SearchRun::RequestNextPage() {
    if (!has_next_page_ || stop_requested_) {
        FinishSearch();
        return;
    }
    RequestPage(SelectedEngine(), true);
}

void SearchRun::OnDocumentComplete() {
    page_complete_ = true;
    if (step_ == RunStep::Paused || step_ == RunStep::CheckingView) in_place_ = false;
    if (step_ == RunStep::Paused) RequestText(RunStep::CheckingView);
    else if (step_ == RunStep::CheckingView) view_changed_ = true;
}

void SearchRun::OnPollTimer() {
    if (step_ == RunStep::Paused) {
        if (in_place_) RequestText(RunStep::CheckingView, true);
        return;
    }
    // A tick that was already on its way when the timer went off.
    if (step_ != RunStep::AwaitingPage) return;
    if (!ports_.browser.HasDocument()) return;
    ports_.poll_timer.Disable();
    ports_.poll_timer.SetIntervalMs(PollIntervalMs());
    if (page_complete_ || wait_ticks_ >= kMaxWaitTicks) {
        wait_ticks_ = 0;
        RequestText(RunStep::AwaitingText);
        return;
    }
    ++wait_ticks_;
    ports_.poll_timer.Enable();
}

void SearchRun::RequestText(RunStep step, bool again) {
    step_ = step;
    view_changed_ = false;
    const std::uint64_t request = ++request_;
    auto answer = [this, request](const PageText& text) { OnText(request, text); };
    if (again) ports_.browser.RereadText(std::move(answer));
    else ports_.browser.RequestText(std::move(answer));
}

void SearchRun::OnText(std::uint64_t request, const PageText& text) {
    if (request != request_) return;
    if (step_ == RunStep::AwaitingText) TakePage(text);
    else if (step_ == RunStep::CheckingView) ResumeUnlessBlocked(text);
}

bool SearchRun::IsBlockPageShown(const PageText& text) {
    const ShownPage shown = ports_.browser.Shown();
    return IsBlockPage(
        SelectedEngine(),
        SeenPage{shown.http_status, shown.url, shown.title, text ? std::string_view(*text) : std::string_view()},
        keyword_);
}

bool SearchRun::IsBlock(const PageText& text) { return pause_on_block_pages_ && IsBlockPageShown(text); }

std::string SearchRun::PauseReason(const PageText& text) {
    const ShownPage shown = ports_.browser.Shown();
    if (shown.proxy_failure != ProxyFailure::None) {
        const bool named = proxy_in_effect_.mode == ProxyMode::Url;
        return ProxyPauseText(shown.proxy_failure, named ? MaskedProxyUrl(proxy_in_effect_.url) : std::string());
    }
    if (shown.ProxyWantsLogin()) return ProxyLoginText();
    if (IsBlock(text)) return VerifyText();
    return {};
}

void SearchRun::Pause(const std::string& why, bool in_place) {
    step_ = RunStep::Paused;
    in_place_ = in_place;
    pause_reason_ = why;
    ports_.window.SetStatusText(kPanelActivity, why);
    ports_.window.Notify(why);
    // The ticks go on: they read again a page that may clear itself in place.
    ports_.poll_timer.SetIntervalMs(PollIntervalMs());
    ports_.poll_timer.Enable();
}

void SearchRun::WaitToRetry(std::int32_t seconds) {
    retried_ = true;
    if (seconds <= 0) {
        AwaitPage();
        return;
    }
    step_ = RunStep::Retrying;
    retry_left_ = seconds;
    ports_.window.SetStatusText(kPanelActivity, RetryText(retry_left_));
    ports_.retry_timer.Disable();
    ports_.retry_timer.Enable();
}

void SearchRun::OnRetryTimer() {
    if (step_ != RunStep::Retrying) {
        ports_.retry_timer.Disable();
        return;
    }
    if (--retry_left_ > 0) {
        ports_.window.SetStatusText(kPanelActivity, RetryText(retry_left_));
        return;
    }
    ports_.retry_timer.Disable();
    ports_.window.SetStatusText(kPanelActivity, SearchingText());
    AwaitPage();
}

void SearchRun::TakePage(const PageText& text) {
    // A block page that asks to come back soon is asked for again once, after that wait.
    const ShownPage shown = ports_.browser.Shown();
    if (!retried_ && !stop_requested_ && shown.proxy_failure == ProxyFailure::None &&
        AsksToComeBack(shown.http_status) && IsBlockPageShown(text)) {
        if (const auto wait = RetryAfterSeconds(shown.retry_after, shown.date, shown.answered_at)) {
            WaitToRetry(*wait);
            return;
        }
    }
    const bool proxy_failed = shown.proxy_failure != ProxyFailure::None;
    const bool proxy_login = !proxy_failed && shown.ProxyWantsLogin();
    // A page paused on and resumed from once is taken as it comes.
    if (proxy_failed || proxy_login || (IsBlock(text) && !resumed_from_.count(current_url_))) {
        // Nothing is harvested from a block page; a Stop already given ends the run here.
        if (stop_requested_) {
            FinishSearch();
            return;
        }
        if (proxy_failed) {
            Pause(PauseReason(text), false);
            return;
        }
        if (!proxy_login) {
            Pause(VerifyText(), true);
            return;
        }
        // The run refused the login; asked again while paused, the page lets the user give it.
        Pause(ProxyLoginText(), false);
        try {
            ports_.browser.Navigate(current_url_);
        } catch (const std::exception&) {
            // The user can still show a page in the view, or stop.
        }
        return;
    }
    NoteCutPage(shown.text_cut);
    // A document without a body is harvested as an empty page.
    ProcessPage(text.value_or(std::string()));
}

void SearchRun::ResumeUnlessBlocked(const PageText& text) {
    const std::string reason = PauseReason(text);
    if (!reason.empty()) {
        step_ = RunStep::Paused;
        // The view may now show another reason to stay (a verification page behind the proxy).
        if (reason != pause_reason_) {
            pause_reason_ = reason;
            ports_.window.SetStatusText(kPanelActivity, reason);
        }
        // The view moved on while the text was read: what it shows now decides.
        if (view_changed_) RequestText(RunStep::CheckingView);
        return;
    }
    ports_.poll_timer.Disable();
    resumed_from_.insert(current_url_);
    ports_.window.SetStatusText(kPanelActivity, SearchingText());
    last_page_cut_ = false;
    // The page paused on cleared itself: it is the page asked for, read now.
    if (in_place_) {
        NoteCutPage(ports_.browser.Shown().text_cut);
        ProcessPage(text.value_or(std::string()));
        return;
    }
    AwaitPage();
}

void SearchRun::NoteCutPage(bool cut) {
    if (stop_requested_ || cut == last_page_cut_) return;
    last_page_cut_ = cut;
    ports_.window.SetStatusText(kPanelActivity, cut ? SearchingCutText() : SearchingText());
}

void SearchRun::ProcessPage(const std::string& body) {
    retried_ = false;
    // The body text itself is the page's lines; with no catalogue row they stay empty.
    has_next_page_ = false;
    const SearchEngine* engine = SelectedEngine();
    PageLines page_lines;
    if (engine) {
        ForEachTextLine(body, [&](std::string_view line) {
            if (LineOffersNextPage(*engine, line.substr(0, kPageLineCut))) has_next_page_ = true;
        });
        if (PageLimitReached(*engine, page_index_)) has_next_page_ = false;
        page_lines = body;
        results_.BeginPage({engine->selector_key, keyword_index_, keyword_, current_url_, page_param_});
        ExtractAddresses(page_lines, results_);
        // In the journal before anyone has seen them: a kill from here on loses none.
        ports_.journal.CommitPage(results_.PageSource(), results_.HeldBack());
        results_.ShowPage();
    }

    if (has_next_page_) {
        if (stop_requested_) {
            FinishSearch();
            return;
        }
        RequestPage(engine, false);
        return;
    }

    page_index_ = 0;
    const std::vector<std::string> keywords = KeywordLines();
    if (keyword_index_ >= static_cast<std::int32_t>(keywords.size()) || stop_requested_) {
        FinishSearch();
        return;
    }
    BeginKeyword(engine, keywords[keyword_index_]);
    RequestPage(engine, false);
}

void SearchRun::FinishSearch() {
    ports_.poll_timer.Disable();
    ports_.autosave_timer.Disable();
    ports_.pause_timer.Disable();
    ports_.retry_timer.Disable();
    step_ = RunStep::Idle;
    ports_.journal.EndRun(stop_requested_ ? RunEnding::Stopped : RunEnding::Finished);
    ports_.progress.Save(CurrentProgress());
    ports_.window.SetStatusText(kPanelActivity, SearchEndedText());
    ports_.window.Repaint();
    ports_.window.SetSearchEnabled(true);
    ports_.window.SetStopEnabled(false);
    ports_.window.ShowProgress(std::string(TrimBlanks(keyword_)), results_.FoundCount());
    ports_.window.Notify(SearchEndedNotice(results_.FoundCount()));
}

void SearchRun::StopSearch() {
    stop_requested_ = true;
    ports_.window.SetStatusText(kPanelActivity, StoppingText());
    ports_.window.SetSearchEnabled(true);
    ports_.window.SetStopEnabled(false);
    ports_.autosave_timer.Disable();
    // A paused, waiting or starting run has no page boundary ahead: it ends now, storing the keyword
    // in progress. An answer still to come from the browser is then dropped.
    switch (step_) {
        case RunStep::Pausing:
        case RunStep::Clearing:
        case RunStep::Paused:
        case RunStep::CheckingView:
        case RunStep::Retrying: FinishSearch(); break;
        case RunStep::Idle:
        case RunStep::AwaitingPage:
        case RunStep::AwaitingText: break;
    }
}

void SearchRun::SaveProgressCommand() {
    ports_.progress.Save(CurrentProgress());
    ports_.dialogs.ShowMessage(ProgressSavedText());
}

void SearchRun::OnAutosaveTimer() {
    ports_.autosave_timer.Disable();
    ports_.progress.Save(CurrentProgress());
    ports_.autosave_timer.Enable();
}

}  // namespace veldrane
