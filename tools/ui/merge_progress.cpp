/*
 * Runs a merge on a worker thread while a small window shows the lines read. The worker leaves the
 * controls alone: progress and outcome go through CallAfter to the GUI thread. Cancelling only
 * sets a flag that the work polls, so the window stays until the worker has ended. The thread is
 * joined before the outcome is reported or the window destroyed.
 */
#include "tools/ui/merge_progress.h"

#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "platform/ui/window_look.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <exception>

namespace veldrane {

namespace {
wxString LinesText(std::size_t lines) { return ToWx(FormatS(LG("已读取 %s 行"), std::to_string(lines))); }
}  // namespace

MergeProgress::MergeProgress(wxWindow* parent, Work work, std::function<void(const MergeOutcome&)> finished)
    : wxDialog(parent, wxID_ANY, Tr("合并电邮列表"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      finished_(std::move(finished)) {
    SetName("MergeProgress");
    SetFont(ProgramFont());
    auto* column = new wxBoxSizer(wxVERTICAL);
    lines_label_ = new wxStaticText(this, wxID_ANY, LinesText(0), wxDefaultPosition, wxSize(220, -1), 0, "MergeLines");
    column->Add(lines_label_, 0, wxEXPAND | wxALL, 8);
    gauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(220, 12), wxGA_HORIZONTAL, wxDefaultValidator,
                         "MergeGauge");
    // Pulse shows movement without a share done, as no total number of lines is known.
    gauge_->Pulse();
    column->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    cancel_button_ = new wxButton(this, wxID_CANCEL, Tr("取消"));
    cancel_button_->SetName("MergeCancel");
    column->Add(cancel_button_, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(column);
    cancel_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
    // The title bar's close box and Escape call the merge off too; the window goes once the worker has ended.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The worker still uses this object's members, so the window must not go yet.
        if (event.CanVeto()) event.Veto();
        Cancel();
    });

    worker_ = std::thread([this, work = std::move(work)] {
        MergeWatch watch;
        watch.cancel = &cancel_;
        watch.on_lines = [this](std::size_t lines) { CallAfter([this, lines] { ShowLines(lines); }); };
        MergeOutcome outcome;
        // An exception leaving a thread's function would end the program, so each kind becomes an
        // outcome with its error set.
        try {
            outcome = work(watch);
        } catch (const AppError& e) {
            outcome.error = e;
        } catch (const std::exception& e) {
            outcome.error = AppError(e.what());
        } catch (...) {
            outcome.error = AppError("Unknown error");
        }
        // The outcome is captured by copy, because the local is gone when the GUI thread gets to
        // it.
        CallAfter([this, outcome] { OnWorkerEnded(outcome); });
    });
    CentreOnParent();
    Show();
}

MergeProgress::~MergeProgress() { Abandon(); }

void MergeProgress::Cancel() {
    cancel_ = true;
    cancel_button_->Disable();
}

// Blocks until the work has ended. Destroying a thread that is still joinable would end the
// program, hence the join; a second call finds nothing to wait for.
void MergeProgress::Abandon() {
    finished_ = nullptr;
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void MergeProgress::ShowLines(std::size_t lines) {
    lines_shown_ = lines;
    lines_label_->SetLabel(LinesText(lines));
    gauge_->Pulse();
}

void MergeProgress::OnWorkerEnded(const MergeOutcome& outcome) {
    // Queued as the worker's last step, so the wait here is short.
    if (worker_.joinable()) worker_.join();
    Hide();
    if (finished_) {
        // Called from a local, so the function stays whole even if Abandon clears the member
        // meanwhile.
        auto finished = std::move(finished_);
        finished_ = nullptr;
        finished(outcome);
    }
}

}  // namespace veldrane
