/*
 * Builds the adapters that let a SearchRun work the main window, and routes timer and browser
 * events back into it. The run calls out through WindowPorts, BrowserPort and Services, while
 * ticks and page completions enter through lambdas that reach it by way of run_. Answers to a text
 * request or a data clearing pass through Answering, which drops them once alive_ has been reset.
 * The ports and timers must exist before the run, which takes references to them, and the
 * destructor cuts the callbacks before any member is destroyed.
 */
#include "search/ui/search_run_wiring.h"

#include "platform/local_address.h"
#include "platform/ui/browser_data_cleaner.h"
#include "platform/ui/embedded_browser.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/kept_text.h"
#include "platform/ui/text_bridge.h"
#include "search/poll_interval.h"
#include "search/ui/interval_spin.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace veldrane {

namespace {
// Gives the poll timer a period before anything has called SetIntervalMs on it.
constexpr std::int32_t kInitialPollIntervalMs = PollIntervalMs(kIntervalDefault);

// Hands a browser's answer to the run while the wiring lives. The answer comes from an
// event the toolkit posted, so an error it raises is shown here, as a handler's would be.
class Answering {
public:
    Answering(std::weak_ptr<bool> alive, AppDialogs& dialogs) : alive_(std::move(alive)), dialogs_(&dialogs) {}

    template <typename Step>
    void operator()(Step&& step) const {
        if (alive_.expired()) return;
        try {
            step();
        } catch (...) {
            // Must stay inside the catch block: it takes no exception argument, so it depends on
            // the one being handled.
            ShowCurrentError(*dialogs_);
        }
    }

private:
    // Weak, so a callback still held by the browser does not keep the flag alive after the wiring
    // has dropped it.
    std::weak_ptr<bool> alive_;
    AppDialogs* dialogs_;
};
}  // namespace

class SearchRunWiring::WindowPorts : public RunWindow {
public:
    WindowPorts(const RunControls& controls, RunNotices notices) : c_(controls), notices_(std::move(notices)) {}

    std::string EngineText() override { return TextKeepingBytes(c_.engine_selector); }
    std::int32_t IntervalSeconds() override { return c_.interval_field->Value(); }
    bool NoRepeats() override { return c_.no_repeats_box->GetValue(); }
    std::string KeywordText() override { return EditorTextFromWx(c_.keyword_editor->GetValue()); }
    void SetSearchEnabled(bool enabled) override { c_.search_button->Enable(enabled); }
    void SetStopEnabled(bool enabled) override { c_.stop_button->Enable(enabled); }
    void SetStatusText(StatusPanel panel, const std::string& text) override { c_.show_status(panel, text); }
    // Refresh only marks the frame as needing paint; Update paints it before returning, so the
    // change shows before the run goes on.
    void Repaint() override {
        c_.frame->Refresh();
        c_.frame->Update();
    }
    void ShowProgress(const std::string& keyword_line, std::int32_t found) override {
        // Notices default to empty functions, and calling an empty std::function throws, so both
        // notices are tested first.
        if (notices_.progress) notices_.progress(keyword_line, found);
    }
    void Notify(const std::string& text) override {
        if (notices_.notify) notices_.notify(text);
    }

private:
    RunControls c_;
    RunNotices notices_;
};

class SearchRunWiring::BrowserPort : public RunBrowser {
public:
    BrowserPort(EmbeddedBrowser& browser, Answering answering) : browser_(browser), answering_(std::move(answering)) {}

    void Navigate(const std::string& url) override { browser_.Navigate(url); }
    bool HasDocument() const override { return browser_.HasDocument(); }
    void RequestText(std::function<void(PageText)> answer) override {
        // The closure owns copies of the guard and the answer and does not capture this, so it
        // touches no port when it is called late.
        browser_.RequestBodyText([answering = answering_, answer = std::move(answer)](const PageText& text) {
            answering([&] { answer(text); });
        });
    }
    ShownPage Shown() const override {
        return ShownPage{browser_.HttpStatus(), browser_.ResponseUrl(), browser_.PageCut()};
    }

private:
    EmbeddedBrowser& browser_;
    Answering answering_;
};

class SearchRunWiring::Services : public RunServices {
public:
    Services(EmbeddedBrowser& browser, Answering answering) : browser_(browser), answering_(std::move(answering)) {}

    void ClearBrowserData(std::function<void()> done) override {
        // The qualification is needed: inside this class the plain name finds the member function,
        // which hides the free one.
        veldrane::ClearBrowserData(browser_,
                                   [answering = answering_, done = std::move(done)] { answering([&] { done(); }); });
    }
    std::string LocalAddress() override { return LocalAddressCheck(); }

private:
    EmbeddedBrowser& browser_;
    Answering answering_;
};

SearchRunWiring::SearchRunWiring(const SearchRunSetup& setup) : dialogs_(setup.dialogs), browser_(setup.browser) {
    window_ = std::make_unique<WindowPorts>(setup.controls, setup.notices);
    browser_port_ = std::make_unique<BrowserPort>(browser_, Answering(alive_, dialogs_));
    services_ = std::make_unique<Services>(browser_, Answering(alive_, dialogs_));
    // run_ is still null here. The lambda reads it through this at each tick, so no timer may be
    // enabled before the run is built.
    poll_timer_ = std::make_unique<WxRunTimer>(kInitialPollIntervalMs, [this] { run_->OnPollTimer(); });
    autosave_timer_ = std::make_unique<WxRunTimer>(kAutosaveIntervalMs, [this] { run_->OnAutosaveTimer(); });
    pause_timer_ = std::make_unique<WxRunTimer>(kClearingPauseMs, [this] { run_->OnPauseTimer(); });
    // Declared last in the class as well, so the run is destroyed first, while the ports and
    // timers it refers to still exist.
    run_ = std::make_unique<SearchRun>(RunPorts{*browser_port_, *poll_timer_, *autosave_timer_, *pause_timer_, *window_,
                                                dialogs_, *services_, setup.progress, setup.journal},
                                       setup.results, setup.catalogue);
    browser_.SetCompletionHandler([this] { run_->OnDocumentComplete(); });
    // An unattended run cannot wait for someone to close a page's alert.
    browser_.SetScriptDialogAnswering([this] { return run_->Running(); });
}

SearchRunWiring::~SearchRunWiring() {
    // Drops the only strong reference, so an answer arriving from here on finds the flag expired
    // and does nothing.
    alive_.reset();
    // The browser is only borrowed and may outlive the wiring; both handlers capture this and
    // would be left dangling.
    browser_.SetCompletionHandler(nullptr);
    browser_.SetScriptDialogAnswering(nullptr);
    poll_timer_->Disable();
    autosave_timer_->Disable();
    pause_timer_->Disable();
}

}  // namespace veldrane
