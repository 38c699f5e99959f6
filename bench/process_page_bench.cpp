// Time of one page's processing in a search run: body text -> lines -> next-page scan
// -> extractor -> result list, on a generated 100 KB GBK result page.
//
//   process_page_bench [--pages N] [--kb K]
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "search/search_run.h"
#include "tests/support/run_fakes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace veldrane;

// Blocks as a search engine's result page shows them: title, snippet, address line,
// now and then a contact line with an e-mail address; the pager line at the end.
class ResultPageGenerator {
public:
    // The size is tested before a block goes in and blocks are appended whole, so the page can end
    // somewhat above or below `bytes`; the pager line comes on top. With `bytes` at 64 or less the
    // loop adds no block.
    std::string Generate(std::size_t bytes) {
        std::string page = G("百度一下，找到相关网页约1,230,000篇，用时0.021秒") + "\r\n";
        while (page.size() + 64 < bytes) AppendResult(page);
        page += G("<上一页 1 2 3 4 5 6 7 8 9 10 下一页>") + "\r\n";
        return page;
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Appends `count` two-byte characters, so 10 adds 20 bytes. Both bytes lie above the ASCII
    // range, so random text can't form a line break, a digit or an '@' by accident.
    void Hanzi(std::string& s, int count) {
        for (int i = 0; i < count; ++i) {
            s += static_cast<char>(Pick(0xB0, 0xD7));
            s += static_cast<char>(Pick(0xA1, 0xFE));
        }
    }
    void AppendResult(std::string& page) {
        Hanzi(page, Pick(6, 14));
        page += "_" + G("公司") + "\r\n";
        // `n` is drawn once, in the loop's initialiser; drawing it in the condition would skew the
        // number of snippet lines.
        for (int i = 0, n = Pick(1, 3); i < n; ++i) {
            Hanzi(page, Pick(10, 30));
            page += G("，") + "Tel:020-" + std::to_string(Pick(10000000, 99999999)) + " ";
            Hanzi(page, Pick(10, 30));
            page += G("。") + "\r\n";
        }
        // One block in three, on average, carries an address.
        if (Pick(0, 2) == 0) {
            page += G("联系人：王先生 电子邮件：") + "Sales" + std::to_string(Pick(1, 999)) + "@company" +
                    std::to_string(Pick(1, 99999)) + ".com.cn " + G("传真：") + "020-87654321\r\n";
        }
        page += "www.company" + std::to_string(Pick(1, 99999)) + ".com/about/index.html 12K 2009-5-" +
                std::to_string(Pick(1, 28)) + " - " + G("百度快照") + "\r\n";
    }
    // The fixed seed gives a new generator the same page for the same size, so runs can be
    // compared.
    std::mt19937 rng_{20090501};
};

// Builds a fresh rig per call, so no listed entries carry over from the previous measurement.
// Returns the mean per page; `pages` must not be 0.
double MsPerPage(const std::string& page, int pages, bool no_repeats, std::size_t* found) {
    {
        fakes::RunRig rig;
        rig.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig.window.no_repeats = no_repeats;
        std::string keywords;
        // Integer division: 300 pages give 300 / 70 + 2 = 6 keywords, 10 pages give 2.
        for (int i = 0; i < pages / 70 + 2; ++i) keywords += "k" + std::to_string(i) + "\r\n";
        rig.window.keyword_text = keywords;
        // Answers any address with the same page, so from the second round on its addresses are
        // repeats. The page is held by reference and must outlive the rig.
        rig.browser.page_for = [&page](const std::string&) { return std::optional<std::string>(page); };
        rig.Search("0");
        rig.clock.Advance(0);  // the first page's document arrives

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pages; ++i) {
            rig.run.OnDocumentComplete();
            rig.run.OnPollTimer();
            rig.clock.Advance(0);
        }
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        *found = rig.results.size();
        // An error doesn't stop the benchmark: the time is still returned, so check stderr before
        // using the figures.
        if (!rig.errors.empty()) std::fprintf(stderr, "error: %s\n", rig.errors.front().c_str());
        return spent.count() / pages;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 300;
    std::size_t kb = 100;
    // Options are read as name and value pairs; a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pages") == 0) pages = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--kb") == 0) kb = static_cast<std::size_t>(std::atoi(argv[i + 1]));
    }
    // atoi gives 0 for text that isn't a number, and the mean divides by this count.
    if (pages < 1) pages = 1;
    const std::string page = ResultPageGenerator().Generate(kb * 1024);
    std::size_t found = 0;
    MsPerPage(page, 10, false, &found);  // warm-up
    for (bool no_repeats : {false, true}) {
        const double ms = MsPerPage(page, pages, no_repeats, &found);
        std::printf("ProcessPage, %zu-byte page, %d pages, no repeats %s: %.3f ms per page (%zu entries listed)\n",
                    page.size(), pages, no_repeats ? "on " : "off", ms, found);
    }
    return 0;
}
