/*
 * Shows one bare wxFrame and pumps events until it is on screen, then pumps on so its deferred
 * deletion can run.
 */
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(WindowTestHarness, ShowsAFrameAndPumpsEvents) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "harness");
    frame->Show();
    EXPECT_TRUE(veldrane::testing_ui::PumpUntil([&] { return frame->IsShownOnScreen(); }, 3000));
    frame->Destroy();
    veldrane::testing_ui::PumpFor(50);
}
