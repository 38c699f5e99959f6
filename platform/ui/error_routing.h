// The one place where an error that a handler did not catch ends up: the error box.
#pragma once

#include "platform/app_dialogs.h"

#include <wx/app.h>

namespace veldrane {

// Shows the exception being handled in the error box (the full-stop rule applied).
// Call only from inside a catch block.
void ShowCurrentError(AppDialogs& dialogs);

// The application's behaviour for handler errors: the handler ends, the error box shows
// the message, the program goes on. The program and the window tests both run on it.
class ErrorRoutingApp : public wxApp {
public:
    // Where the error box goes; until set, errors are only written to stderr.
    void SetErrorDialogs(AppDialogs* dialogs) { dialogs_ = dialogs; }
    AppDialogs* ErrorDialogs() const { return dialogs_; }

    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    bool OnExceptionInMainLoop() override;

private:
    void ShowError() const;

    AppDialogs* dialogs_ = nullptr;
};

}  // namespace veldrane
