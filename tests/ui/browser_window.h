// One embedded browser in a frame, for the browser tests, with the loopback engine's
// result addresses and a way to run a test again in a fresh process of this program.
#pragma once

#include "platform/page_bounds.h"
#include "platform/text.h"
#include "platform/ui/embedded_browser.h"
#include "search/engine_catalogue.h"
#include "ui/fresh_process.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane::testing_ui {

inline constexpr int kLoadTimeoutMs = 20000;

inline std::string ResultUrl(EngineId id, const std::string& keyword, int counter) {
    const SearchEngine& engine = BuiltInEngine(id);
    return BuildUrlBase(engine, EncodeKeyword(engine, keyword)) + BuildPageParam(engine, counter, counter == 0);
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The cache keeps pages for the life of the process: a keyword of its own keeps earlier
// tests' pages out.
inline std::string FreshKeyword(const char* what) {
    static const std::string run = std::to_string(std::random_device{}()) + "t" +
                                   std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    static int serial = 0;
    return what + run + "x" + std::to_string(++serial);
}

// Asks the browser for the page's text and runs the event loop until it comes.
inline std::optional<std::string> ReadBodyText(EmbeddedBrowser& browser, int timeout_ms) {
    bool answered = false;
    std::optional<std::string> text;
    browser.RequestBodyText([&](const std::optional<std::string>& answer) {
        answered = true;
        text = answer;
    });
    EXPECT_FALSE(answered) << "answered from within the request";
    EXPECT_TRUE(PumpUntil([&] { return answered; }, timeout_ms)) << "no answer";
    return text;
}

// Runs a clearing step of the browser and the event loop until it answers; its answer.
inline bool RunStep(const std::function<void(std::function<void(bool)>)>& step) {
    std::optional<bool> ok;
    step([&](bool answer) { ok = answer; });
    EXPECT_FALSE(ok.has_value()) << "answered from within the request";
    EXPECT_TRUE(PumpUntil([&] { return ok.has_value(); }, 30000)) << "no answer";
    return ok.value_or(false);
}

// One browser in a frame, and its completion count.
class BrowserWindow {
public:
    BrowserWindow() {
        frame_ = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(800, 600));
        browser_ = new EmbeddedBrowser(frame_);
        browser_->SetCompletionHandler([this] { ++completions_; });
        frame_->Show();
    }
    ~BrowserWindow() {
        frame_->Destroy();
        PumpFor(50);
    }

    EmbeddedBrowser& browser() { return *browser_; }
    int completions() const { return completions_; }

    // Navigates and waits for the completion handler; false on timeout.
    bool Load(const std::string& url, int timeout_ms = kLoadTimeoutMs) {
        const int before = completions_;
        browser_->Navigate(url);
        return PumpUntil([&] { return completions_ > before; }, timeout_ms);
    }

    // Asks for the page's text and runs the event loop until it comes.
    std::optional<std::string> Read(int timeout_ms = 2 * kPageTextTimeoutMs) {
        return ReadBodyText(*browser_, timeout_ms);
    }
    std::string Text() { return Read().value_or("<no body>"); }

    std::vector<std::string> Lines() { return SplitTextLines(Text()); }

private:
    wxFrame* frame_;
    EmbeddedBrowser* browser_;
    int completions_ = 0;
};

}  // namespace veldrane::testing_ui
