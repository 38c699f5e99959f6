// Window tests run in one wx application; the test command provides the display (Xvfb).
#include "ui/ui_test_support.h"

#include "platform/interface_language.h"
#include "platform/ui/error_routing.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <thread>

namespace veldrane::testing_ui {

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    wxEventLoop temporary;
    wxEventLoopActivator activate(loop ? loop : &temporary);
    for (;;) {
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        // Idle time is when windows asked to go with Destroy() are deleted.
        wxTheApp->ProcessIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wxMilliSleep(5);
        wxYield();
    }
}

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

ErrorRoutingApp& TestApplication() { return static_cast<ErrorRoutingApp&>(*wxTheApp); }

}  // namespace veldrane::testing_ui

namespace {
// The program's own behaviour for handler errors; each test points it at its fake boxes.
class TestApp : public veldrane::ErrorRoutingApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The desktop's locale, as the program takes it; the texts stay the Chinese source ones
    // unless a test chooses a language.
    veldrane::UseDesktopLocale();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "no display: run the window tests under Xvfb\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
