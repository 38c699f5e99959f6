#include "platform/ui/deferred_status_bar.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace veldrane {
namespace {

using testing_ui::PumpFor;
using testing_ui::PumpUntil;

// The stock bar draws at once inside SetStatusText; this one keeps the text at once and
// draws it with the next paint.
TEST(DeferredStatusBarTest, KeepsTheTextAtOnceAndDrawsItWithTheNextPaint) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "status");
    auto* status = new DeferredStatusBar(frame);
    status->SetFieldsCount(3);
    frame->SetStatusBar(status);
    int paints = 0;
    status->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }, 3000));
    PumpFor(50);

    paints = 0;
    status->SetStatusText("42", 1);
    EXPECT_EQ(status->GetStatusText(1), "42");
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(PumpUntil([&] { return paints > 0; }, 3000));
    frame->Destroy();
    PumpFor(10);
}

}  // namespace
}  // namespace veldrane
