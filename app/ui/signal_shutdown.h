// Ending on SIGTERM, SIGHUP or SIGINT whatever box is open: each open modal box is closed as
// its title bar's close box would close it, innermost first, no new one opens, and then the
// main window closes without the exit question, keeping the keyword list as at any exit.
#pragma once

#include <wx/modalhook.h>

#include <functional>
#include <vector>

class wxDialog;

namespace veldrane {

class SignalShutdown : private wxModalDialogHook {
public:
    // `close_main_window` closes the main window without asking; it is called once no box is open.
    explicit SignalShutdown(std::function<void()> close_main_window);
    ~SignalShutdown() override;
    SignalShutdown(const SignalShutdown&) = delete;
    SignalShutdown& operator=(const SignalShutdown&) = delete;

    // From now on the three signals end the program this way.
    void Listen();
    // What a signal does; a second one goes on from wherever the first has got to.
    void Request();
    bool Requested() const { return requested_; }
    // The innermost modal box open now, or nullptr.
    wxDialog* OpenBox() const { return open_.empty() ? nullptr : open_.back(); }

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    // Closes the innermost box, or the main window once none is left.
    void Continue();

    std::function<void()> close_main_window_;
    std::vector<wxDialog*> open_;  // in the order they opened; one may be there twice
    std::vector<unsigned> sources_;
    bool requested_ = false;
};

}  // namespace veldrane
