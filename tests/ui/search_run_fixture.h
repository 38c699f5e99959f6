// A main window whose browser loads through the loopback fake engine, with helpers to
// start a run over a stored keyword list and to wait for its end.
#pragma once

#include "fake_engine/fake_engine.h"
#include "platform/gbk.h"
#include "platform/local_address.h"
#include "platform/text.h"
#include "platform/ui/embedded_browser.h"
#include "platform/ui/flat_button.h"
#include "search/engine_catalogue.h"
#include "ui/main_window_fixture.h"
#include "ui/proxied_fake_engine.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace veldrane::testing_ui {

// The settings file's four lines, interval 1 s.
inline std::string StoredSettings(const std::string& engine, int stored_line, bool no_repeats) {
    return engine + "\r\n" + std::to_string(stored_line) + "\r\n" + (no_repeats ? "qcyes" : "qcno") + "\r\n1\r\n";
}

// The address of Baidu's result page `counter` for `keyword`; its first request of a run
// carries the same suffix as the later ones.
inline std::string BaiduUrl(const std::string& keyword, int counter) {
    const SearchEngine& baidu = BuiltInEngine(EngineId::Baidu);
    return BuildUrlBase(baidu, EncodeKeyword(baidu, keyword)) + BuildPageParam(baidu, counter, false);
}

// The addresses the fake engine puts on the first `pages` result pages of `keyword`, in order.
inline std::vector<std::string> AddressesOf(const std::string& keyword, int pages, int per_page) {
    std::vector<std::string> out;
    for (int counter = 0; counter < pages; ++counter)
        for (const std::string& a : fake_engine::PageAddresses(keyword, counter, per_page)) out.push_back(a);
    return out;
}

class SearchRunFixture : public MainWindowFixture {
protected:
    static void SetUpTestSuite() { engine_ = testing_ui::StartProxiedFakeEngine(); }
    static void TearDownTestSuite() { testing_ui::StopProxiedFakeEngine(engine_); }

    void SetUp() override {
        MainWindowFixture::SetUp();
        // The program refuses to search on a machine with nothing but loopback.
        if (LocalAddressCheck() == kNotConnectedAddress) GTEST_SKIP() << "no network interface but loopback";
        engine_->SetFaults({});
        engine_->SetShape({});
        engine_->ClearRequests();
    }

    // Opens the window over a stored keyword list and settings (interval 1 s) and clicks
    // Search, answering the start-line prompt with `start_line`.
    MainWindow& StartRun(const std::vector<std::string>& keywords, const std::string& engine_key, int start_line,
                         bool no_repeats = false) {
        folder.Write("veldranebody.ini", JoinCrLf(keywords));
        folder.Write("veldranescan.ini", StoredSettings(engine_key, start_line, no_repeats));
        MainWindow& w = Open();
        dialogs.input_answers.push_back(std::to_string(start_line));
        w.ToolButton(ToolCommand::Search)->Click();
        return w;
    }

    bool Finished() const { return StatusText(6) == G("搜索已经结束！"); }

    void WaitForFinish(int timeout_ms) {
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }, timeout_ms)) << "panel 6: " << StatusText(6);
    }

    static fake_engine::FakeEngine* engine_;
};

inline fake_engine::FakeEngine* SearchRunFixture::engine_ = nullptr;

}  // namespace veldrane::testing_ui
