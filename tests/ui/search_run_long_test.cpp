// A long search run in the real window and browser against the loopback engine, with
// pages that never complete, pages without a body, error pages, empty pages, plain text,
// dropped connections, endless scripts, script dialogs, downloads, huge pages and block
// pages among the normal ones; on a block page the test does what a user would, and
// shows another page in the view. Afterwards: the run finished, no step
// stalled, the memory of the process tree (the browser's WebKit processes included)
// stayed bounded, and every address on the pages reached the list.
//
// VELDRANE_LONG_RUN_PAGES sets the number of result pages: 30 by default (the short
// version the test command runs); bench/long_run.sh runs 1000. VELDRANE_LONG_RUN_REPORT
// names a file that receives the figures and the memory samples.
#include "ui/process_tree_memory.h"
#include "ui/search_run_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::Fault;
using fake_engine::FaultRule;
using Clock = std::chrono::steady_clock;

constexpr int kPagesPerKeyword = 8;
constexpr int kAddressesPerPage = 3;
// A page that never completes is taken at the eleventh tick; the rest is slack for a busy machine.
constexpr double kMaxStepSeconds = 11 + 4;

int PagesWanted() {
    const char* text = std::getenv("VELDRANE_LONG_RUN_PAGES");
    const int pages = text ? std::atoi(text) : 0;
    return pages > 0 ? pages : 30;
}

constexpr Fault kKinds[] = {Fault::BlockByStatus,  Fault::EndlessScript, Fault::ScriptDialogs,  Fault::Attachment,
                            Fault::ScriptDownload, Fault::HugePage,      Fault::BlockByText,    Fault::NeverCompletes,
                            Fault::NoBody,         Fault::HttpError,     Fault::DropConnection, Fault::EmptyDocument,
                            Fault::PlainText};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));
constexpr int kFaultEnumSize = static_cast<int>(Fault::BlockByText) + 1;

// Faults by request number, every kind in turn; spaced so that a short run meets each kind.
std::vector<FaultRule> FaultSchedule(int pages) {
    const int spacing = std::max(2, pages / 80);
    std::vector<FaultRule> rules;
    int kind = 0;
    for (int number = spacing - 1; number <= pages; number += spacing)
        rules.push_back({kKinds[kind++ % kKindCount], "", number});
    return rules;
}

bool IsBlock(Fault fault) { return fault == Fault::BlockByStatus || fault == Fault::BlockByText; }

// The whole result page with its next-page line: the keyword goes on after it.
bool KeepsKeyword(Fault fault) {
    return fault == Fault::None || fault == Fault::ScriptDialogs || fault == Fault::ScriptDownload || IsBlock(fault);
}

// The fake engine's choice for the request with this 1-based number.
Fault FaultOf(const std::vector<FaultRule>& rules, const std::string& url, int number) {
    for (const FaultRule& rule : rules)
        if ((rule.url_contains.empty() || url.find(rule.url_contains) != std::string::npos) &&
            (rule.request_number == 0 || rule.request_number == number))
            return rule.fault;
    return Fault::None;
}

// What the list must hold: the addresses of every page that showed them, in request order.
// A page that never completed shows its addresses before the wait gives up on it.
std::vector<std::string> AddressesShown(const std::vector<std::string>& requests, const std::vector<FaultRule>& rules) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Fault fault = FaultOf(rules, requests[i], static_cast<int>(i + 1));
        if (fault != Fault::None && fault != Fault::NeverCompletes && fault != Fault::PlainText &&
            fault != Fault::ScriptDialogs && fault != Fault::ScriptDownload && fault != Fault::HugePage)
            continue;
        const auto page = fake_engine::ParseResultPageUrl(EngineCatalogue::BuiltIn(), requests[i]);
        if (!page) continue;
        for (const std::string& address : fake_engine::PageAddresses(page->keyword, page->counter, kAddressesPerPage))
            out.push_back(address);
    }
    return out;
}

// Enough keywords for the run to request `pages` pages: most faulty pages show no next-page
// line, so they end their keyword; a block page is asked for again after the pause.
int KeywordsFor(int pages, const std::vector<FaultRule>& rules) {
    int requests = 0;
    int keywords = 0;
    while (requests < pages) {
        ++keywords;
        for (int counter = 0; counter < kPagesPerKeyword; ++counter) {
            const Fault fault = FaultOf(rules, "", ++requests);
            if (IsBlock(fault)) ++requests;
            if (!KeepsKeyword(fault)) break;
        }
    }
    return keywords;
}

struct MemorySample {
    double seconds;
    std::size_t requests;
    TreeMemory memory;
};

class SearchRunLongRun : public SearchRunFixture {};

TEST_F(SearchRunLongRun, FinishesWithoutStallsInBoundedMemoryAndHarvestsEveryAddress) {
    const int pages = PagesWanted();
    const std::vector<FaultRule> rules = FaultSchedule(pages);
    engine_->SetShape({kPagesPerKeyword, kAddressesPerPage});
    engine_->SetFaults(rules);
    const int keyword_count = KeywordsFor(pages, rules);
    std::vector<std::string> keywords;
    for (int k = 0; k < keyword_count; ++k) keywords.push_back("long run " + std::to_string(k));

    const Clock::time_point start = Clock::now();
    auto seconds_since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    MainWindow& w = StartRun(keywords, "http://www.baidu.com", 0);

    const int sample_every_ms = pages >= 200 ? 10000 : 2000;
    std::vector<MemorySample> samples;
    std::vector<double> arrivals;  // when each request was first seen, seconds since start
    Clock::time_point next_sample = Clock::now();
    const std::string verify = G("需要验证：请在右侧浏览器中完成验证");
    int pauses = 0;
    bool shown_other_page = false;
    auto watch = [&] {
        // Paused on a block page: the user shows another page in the view.
        if (StatusText(6) != verify) {
            shown_other_page = false;
        } else if (!shown_other_page) {
            shown_other_page = true;
            ++pauses;
            w.Browser()->Navigate("data:text/html,verified");
        }
        const std::size_t seen = engine_->Requests().size();
        while (arrivals.size() < seen) arrivals.push_back(seconds_since_start());
        if (Clock::now() >= next_sample) {
            samples.push_back({seconds_since_start(), seen, MeasureProcessTree(getpid())});
            next_sample += std::chrono::milliseconds(sample_every_ms);
        }
        return Finished();
    };
    const int timeout_ms = pages * 3000 + 11000 * static_cast<int>(rules.size()) + 120000;
    ASSERT_TRUE(PumpUntil(watch, timeout_ms)) << "panel 6: " << StatusText(6);
    const double finished_at = seconds_since_start();
    samples.push_back({finished_at, arrivals.size(), MeasureProcessTree(getpid())});

    // The run finished, having gone through every keyword.
    const std::vector<std::string> requests = engine_->Requests();
    ASSERT_GE(requests.size(), static_cast<std::size_t>(pages));
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", keyword_count - 1, false));
    const auto last_page = fake_engine::ParseResultPageUrl(EngineCatalogue::BuiltIn(), requests.back());
    ASSERT_TRUE(last_page);
    EXPECT_EQ(last_page->keyword, keywords.back());

    // No step stalled: each request followed the one before, and the end the last one,
    // within eleven intervals and some slack.
    double longest_step = arrivals.front();
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        longest_step = std::max(longest_step, arrivals[i] - arrivals[i - 1]);
    longest_step = std::max(longest_step, finished_at - arrivals.back());
    EXPECT_LE(longest_step, kMaxStepSeconds);

    // Every address on the pages is in the list, in page order.
    const std::vector<std::string> expected = AddressesShown(requests, rules);
    const std::vector<std::string>& found = w.Results().Entries();
    EXPECT_EQ(found.size(), expected.size());
    const auto differ = std::mismatch(found.begin(), found.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == found.end() && differ.second == expected.end())
        << "first difference at entry " << (differ.first - found.begin());
    EXPECT_EQ(StatusText(5), std::to_string(expected.size()));

    // Memory: after the first tenth of the pages (start-up and the first loads), the tree
    // may not grow by more than half again plus 64 MiB. Judged on RSS: PSS moves with
    // whatever other programs share the same libraries at the moment.
    const auto reference = std::find_if(samples.begin(), samples.end(),
                                        [&](const MemorySample& s) { return s.requests * 10 >= requests.size(); });
    ASSERT_NE(reference, samples.end());
    const MemorySample& first = samples.front();
    const MemorySample& last = samples.back();
    const auto peak = std::max_element(samples.begin(), samples.end(),
                                       [](auto& a, auto& b) { return a.memory.rss_kb < b.memory.rss_kb; });
    EXPECT_LE(last.memory.rss_kb, reference->memory.rss_kb * 3 / 2 + 64 * 1024);

    // Every block page paused the run and was asked for again right after.
    int block_pages = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!IsBlock(FaultOf(rules, requests[i], static_cast<int>(i + 1)))) continue;
        ++block_pages;
        ASSERT_LT(i + 1, requests.size());
        EXPECT_EQ(requests[i + 1], requests[i]) << "request " << i + 1;
    }
    EXPECT_EQ(pauses, block_pages);

    std::ostringstream report;
    int fault_counts[kFaultEnumSize] = {};
    for (std::size_t i = 0; i < requests.size(); ++i)
        ++fault_counts[static_cast<int>(FaultOf(rules, requests[i], static_cast<int>(i + 1)))];
    report << "pages requested " << requests.size() << ", keywords " << keyword_count << ", addresses " << found.size()
           << ", run " << static_cast<int>(finished_at) << " s, longest step " << longest_step << " s\n"
           << "faults: never-completes " << fault_counts[static_cast<int>(Fault::NeverCompletes)] << ", no-body "
           << fault_counts[static_cast<int>(Fault::NoBody)] << ", http-error "
           << fault_counts[static_cast<int>(Fault::HttpError)] << ", drop "
           << fault_counts[static_cast<int>(Fault::DropConnection)] << ", empty "
           << fault_counts[static_cast<int>(Fault::EmptyDocument)] << ", plain-text "
           << fault_counts[static_cast<int>(Fault::PlainText)] << ", endless-script "
           << fault_counts[static_cast<int>(Fault::EndlessScript)] << ", dialogs "
           << fault_counts[static_cast<int>(Fault::ScriptDialogs)] << ", attachment "
           << fault_counts[static_cast<int>(Fault::Attachment)] << ", script-download "
           << fault_counts[static_cast<int>(Fault::ScriptDownload)] << ", huge "
           << fault_counts[static_cast<int>(Fault::HugePage)] << ", block-status "
           << fault_counts[static_cast<int>(Fault::BlockByStatus)] << ", block-text "
           << fault_counts[static_cast<int>(Fault::BlockByText)] << " (pauses " << pauses << ")\n";
    auto line = [&](const char* name, const MemorySample& s) {
        report << name << " at " << static_cast<int>(s.seconds) << " s (" << s.requests
               << " pages): " << s.memory.processes << " processes, RSS " << s.memory.rss_kb / 1024 << " MiB, PSS "
               << s.memory.pss_kb / 1024 << " MiB\n";
    };
    line("memory first", first);
    line("memory reference", *reference);
    line("memory peak", *peak);
    line("memory last", last);
    std::printf("%s", report.str().c_str());

    if (const char* path = std::getenv("VELDRANE_LONG_RUN_REPORT")) {
        std::ofstream out(path);
        out << report.str() << "\nseconds,pages,processes,rss_kb,pss_kb\n";
        for (const MemorySample& s : samples)
            out << static_cast<int>(s.seconds) << ',' << s.requests << ',' << s.memory.processes << ','
                << s.memory.rss_kb << ',' << s.memory.pss_kb << '\n';
    }
}

}  // namespace
}  // namespace veldrane::testing_ui
