// The merge at work: a small window with the lines read so far and a Cancel button, while
// the merge itself runs on a worker thread. The window it belongs to stays usable; the
// worker reports back through events posted to this window.
#pragma once

#include "tools/address_merger.h"

#include <wx/dialog.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

class wxButton;
class wxGauge;
class wxStaticText;

namespace veldrane {

class MergeProgress : public wxDialog {
public:
    // The merge to run; on the worker thread, with the watch to report through.
    using Work = std::function<MergeOutcome(const MergeWatch& watch)>;

    // Starts `work` on a worker thread and shows itself. `finished` comes on the UI thread
    // once the worker has ended (after Cancel too), with what the merge did.
    MergeProgress(wxWindow* parent, Work work, std::function<void(const MergeOutcome&)> finished);
    // Calls the merge off and waits for the worker, as Abandon does.
    ~MergeProgress() override;

    // The Cancel button: the merge stops at its next look and leaves the target untouched.
    void Cancel();
    // Calls the merge off and waits for the worker; `finished` then never comes.
    void Abandon();

    std::size_t LinesRead() const { return lines_shown_; }
    wxButton* CancelButton() const { return cancel_button_; }

private:
    void ShowLines(std::size_t lines);
    void OnWorkerEnded(const MergeOutcome& outcome);

    std::function<void(const MergeOutcome&)> finished_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    std::size_t lines_shown_ = 0;
    wxStaticText* lines_label_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxButton* cancel_button_ = nullptr;
};

}  // namespace veldrane
