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
#include <wx/utils.h>

namespace veldrane {

namespace {
constexpr std::int32_t kInitialPollIntervalMs = PollIntervalMs(kIntervalDefault);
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
    void Repaint() override {
        c_.frame->Refresh();
        c_.frame->Update();
    }
    void ShowProgress(const std::string& keyword_line, std::int32_t found) override {
        if (notices_.progress) notices_.progress(keyword_line, found);
    }
    void Notify(const std::string& text) override {
        if (notices_.notify) notices_.notify(text);
    }

private:
    RunControls c_;
    RunNotices notices_;
};

// Reading the page's text waits for the view's script inside the event loop.
class SearchRunWiring::GatedBrowser : public RunBrowser {
public:
    GatedBrowser(EmbeddedBrowser& browser, RunStepGate& gate) : browser_(browser), gate_(gate) {}

    void Navigate(const std::string& url) override { browser_.Navigate(url); }
    bool HasDocument() const override { return browser_.HasDocument(); }
    std::optional<std::string> BodyText() override {
        return gate_.Block([this] { return browser_.BodyText(); });
    }
    ShownPage Shown() const override {
        return ShownPage{browser_.HttpStatus(), browser_.ResponseUrl(), browser_.PageCut()};
    }

private:
    EmbeddedBrowser& browser_;
    RunStepGate& gate_;
};

class SearchRunWiring::Services : public RunServices {
public:
    Services(EmbeddedBrowser& browser, RunStepGate& gate) : browser_(browser), gate_(gate) {}

    // The pause before the clearing blocks, as the clearing itself does.
    void Pause(std::int32_t ms) override { wxMilliSleep(static_cast<unsigned long>(ms)); }
    void ClearBrowserData() override {
        gate_.Block([this] { veldrane::ClearBrowserData(browser_); });
    }
    std::string LocalAddress() override { return LocalAddressCheck(); }

private:
    EmbeddedBrowser& browser_;
    RunStepGate& gate_;
};

SearchRunWiring::SearchRunWiring(const SearchRunSetup& setup)
    : dialogs_(setup.dialogs), browser_(setup.browser),
      gate_([frame = setup.controls.frame, &dialogs = setup.dialogs](std::function<void()> call) {
          frame->CallAfter([call = std::move(call), &dialogs] {
              try {
                  call();
              } catch (...) {
                  ShowCurrentError(dialogs);
              }
          });
      }) {
    window_ = std::make_unique<WindowPorts>(setup.controls, setup.notices);
    gated_browser_ = std::make_unique<GatedBrowser>(browser_, gate_);
    services_ = std::make_unique<Services>(browser_, gate_);
    poll_timer_ =
        std::make_unique<WxRunTimer>(kInitialPollIntervalMs, [this] { gate_.Event([this] { run_->OnPollTimer(); }); });
    // A save that falls into a blocking step is made right after it, not lost.
    autosave_timer_ = std::make_unique<WxRunTimer>(kAutosaveIntervalMs,
                                                   [this] { gate_.Command([this] { run_->OnAutosaveTimer(); }); });
    run_ = std::make_unique<SearchRun>(
        RunPorts{*gated_browser_, *poll_timer_, *autosave_timer_, *window_, dialogs_, *services_, setup.progress},
        setup.results);
    browser_.SetCompletionHandler([this] { gate_.Event([this] { run_->OnDocumentComplete(); }); });
    // An unattended run cannot wait for someone to close a page's alert, print dialog or login.
    browser_.SetUnattended([this] { return run_->Running(); });
}

SearchRunWiring::~SearchRunWiring() {
    browser_.SetCompletionHandler(nullptr);
    browser_.SetUnattended(nullptr);
    poll_timer_->Disable();
    autosave_timer_->Disable();
}

void SearchRunWiring::Command(std::function<void()> command) { gate_.Command(std::move(command)); }

void SearchRunWiring::EndingCommand(std::function<void()> command) {
    if (gate_.Blocked()) browser_.AbandonTextRead();
    gate_.Command(std::move(command));
}

}  // namespace veldrane
