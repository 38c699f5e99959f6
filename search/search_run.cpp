#include "search/search_run.h"

#include "harvest/address_extractor.h"
#include "platform/gbk.h"
#include "platform/local_address.h"
#include "platform/page_bounds.h"
#include "platform/text.h"
#include "search/block_pages.h"
#include "search/poll_interval.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace veldrane {
namespace {

const std::string& SearchingText() {
    static const std::string text = G("正在搜索...");
    return text;
}

const std::string& VerifyText() {
    static const std::string text = G("需要验证：请在右侧浏览器中完成验证");
    return text;
}

}  // namespace

SearchRun::SearchRun(RunPorts ports, ResultList& results, const EngineCatalogue& catalogue)
    : ports_(ports), results_(results), catalogue_(catalogue) {
    ports_.autosave_timer.SetIntervalMs(kAutosaveIntervalMs);
    ports_.pause_timer.SetIntervalMs(kClearingPauseMs);
}

const SearchEngine* SearchRun::SelectedEngine() { return catalogue_.Find(ports_.window.EngineText()); }

std::vector<std::string> SearchRun::KeywordLines() { return SplitPageLines(ports_.window.KeywordText()); }

std::int32_t SearchRun::PollIntervalMs() { return veldrane::PollIntervalMs(ports_.window.IntervalSeconds()); }

RunProgress SearchRun::CurrentProgress() {
    RunProgress values;
    values.engine_text = ports_.window.EngineText();
    values.stored_line = run_begun_ ? keyword_index_ - 1 : keyword_index_;
    values.no_repeats = ports_.window.NoRepeats();
    values.interval = ports_.window.IntervalSeconds();
    values.pause_on_block_pages = pause_on_block_pages_;
    return values;
}

void SearchRun::StartSearch() {
    RunWindow& window = ports_.window;
    if (ports_.services.LocalAddress() == kNotConnectedAddress) {
        ports_.dialogs.ShowInformation(G("您还没有连接到网上！"));
        return;
    }
    const std::vector<std::string> lines = KeywordLines();
    if (lines.empty()) throw AppError(G("请先输入搜索关键字列表"));
    const SearchEngine* engine = SelectedEngine();
    if (!engine) throw AppError(FormatS(G("搜索引擎“%s”不在引擎列表中，请选择列表中的搜索引擎"), window.EngineText()));

    if (keyword_index_ == -1) keyword_index_ = 0;
    const std::optional<std::string> answer = ports_.dialogs.InputLine(
        G("搜索参数设置"), G("请输入关键字搜索起始行数        "), std::to_string(keyword_index_));
    if (!answer) return;
    const std::int32_t start_line = ParseIntOrThrow(*answer);
    const auto line_count = static_cast<std::int32_t>(lines.size());
    keyword_index_ = std::max(start_line, 0);
    if (keyword_index_ != 0 && keyword_index_ >= line_count) {
        ports_.dialogs.ShowMessage(G("搜索起始行数超过关键字列表行数！"));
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
    // A page still awaited from a run stopped before is not taken for this run's.
    ports_.poll_timer.Disable();
    ++request_;
    step_ = RunStep::Pausing;

    window.SetSearchEnabled(false);
    window.SetStopEnabled(true);
    ports_.poll_timer.SetIntervalMs(PollIntervalMs());
    window.SetStatusText(kPanelLineCount, std::to_string(line_count));
    window.SetStatusText(kPanelFound, std::to_string(results_.FoundCount()));
    window.SetStatusText(kPanelActivity, G("清空IE数据..."));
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
    if (step_ == RunStep::Paused) RequestText(RunStep::CheckingView);
    else if (step_ == RunStep::CheckingView) view_changed_ = true;
}

void SearchRun::OnPollTimer() {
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

void SearchRun::RequestText(RunStep step) {
    step_ = step;
    view_changed_ = false;
    const std::uint64_t request = ++request_;
    ports_.browser.RequestText([this, request](const PageText& text) { OnText(request, text); });
}

void SearchRun::OnText(std::uint64_t request, const PageText& text) {
    if (request != request_) return;
    if (step_ == RunStep::AwaitingText) TakePage(text);
    else if (step_ == RunStep::CheckingView) ResumeUnlessBlocked(text);
}

bool SearchRun::IsBlock(const PageText& text) {
    const ShownPage shown = ports_.browser.Shown();
    return pause_on_block_pages_ && IsBlockPage(SelectedEngine(), shown.http_status, shown.url,
                                                text ? std::string_view(*text) : std::string_view(), keyword_);
}

void SearchRun::TakePage(const PageText& text) {
    if (IsBlock(text)) {
        // Nothing is harvested from a block page; a Stop already given ends the run here.
        if (stop_requested_) {
            FinishSearch();
            return;
        }
        step_ = RunStep::Paused;
        ports_.window.SetStatusText(kPanelActivity, VerifyText());
        ports_.window.Notify(VerifyText());
        return;
    }
    NoteCutPage(ports_.browser.Shown().text_cut);
    // A document without a body is harvested as an empty page.
    ProcessPage(text.value_or(std::string()));
}

void SearchRun::ResumeUnlessBlocked(const PageText& text) {
    if (IsBlock(text)) {
        step_ = RunStep::Paused;
        // The view moved on while the text was read: what it shows now decides.
        if (view_changed_) RequestText(RunStep::CheckingView);
        return;
    }
    ports_.window.SetStatusText(kPanelActivity, SearchingText());
    AwaitPage();
}

void SearchRun::NoteCutPage(bool cut) {
    if (stop_requested_ || cut == last_page_cut_) return;
    last_page_cut_ = cut;
    const std::string note = cut ? FormatS(G("（页面过大，只读取了前 %s）"), G(kMaxPageSizeText)) : std::string();
    ports_.window.SetStatusText(kPanelActivity, SearchingText() + note);
}

void SearchRun::ProcessPage(const std::string& body) {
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
    step_ = RunStep::Idle;
    ports_.journal.EndRun(stop_requested_ ? RunEnding::Stopped : RunEnding::Finished);
    ports_.progress.Save(CurrentProgress());
    ports_.window.SetStatusText(kPanelActivity, G("搜索已经结束！"));
    ports_.window.Repaint();
    ports_.window.SetSearchEnabled(true);
    ports_.window.SetStopEnabled(false);
    ports_.window.ShowProgress(std::string(TrimBlanks(keyword_)), results_.FoundCount());
    ports_.window.Notify(G("搜索已经结束！") + G("电邮：") + std::to_string(results_.FoundCount()));
}

void SearchRun::StopSearch() {
    stop_requested_ = true;
    ports_.window.SetStatusText(kPanelActivity, G("终止搜索..."));
    ports_.window.SetSearchEnabled(true);
    ports_.window.SetStopEnabled(false);
    ports_.autosave_timer.Disable();
    // A paused or starting run has no page boundary ahead: it ends now, storing the keyword
    // in progress. An answer still to come from the browser is then dropped.
    switch (step_) {
        case RunStep::Pausing:
        case RunStep::Clearing:
        case RunStep::Paused:
        case RunStep::CheckingView: FinishSearch(); break;
        case RunStep::Idle:
        case RunStep::AwaitingPage:
        case RunStep::AwaitingText: break;
    }
}

void SearchRun::SaveProgressCommand() {
    ports_.progress.Save(CurrentProgress());
    ports_.dialogs.ShowMessage(G("已经保存当前电邮搜索进程！"));
}

void SearchRun::OnAutosaveTimer() {
    ports_.autosave_timer.Disable();
    ports_.progress.Save(CurrentProgress());
    ports_.autosave_timer.Enable();
}

}  // namespace veldrane
