/*
 * Turns the exception in flight into one line of text and shows it. Handler errors and main loop
 * errors both lead to ShowError, which picks the error box or, with no dialogs set, stderr.
 */
#include "platform/ui/error_routing.h"

#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

namespace veldrane {

namespace {
// Rethrows the current exception to sort it by type, so the caller must be inside a catch block: a
// bare throw with nothing in flight ends the program.
std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return ErrnoReasonText(ENOMEM);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return G("未知错误");
    }
}
}  // namespace

void ShowCurrentError(AppDialogs& dialogs) { dialogs.ShowError(ErrorBoxText(CurrentErrorMessage())); }

void ErrorRoutingApp::ShowError() const {
    if (dialogs_) {
        ShowCurrentError(*dialogs_);
    } else {
        std::fprintf(stderr, "%s\n", ErrorBoxText(CurrentErrorMessage()).c_str());
    }
}

void ErrorRoutingApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    try {
        wxApp::CallEventHandler(handler, functor, event);
    } catch (...) {
        ShowError();
    }
}

bool ErrorRoutingApp::OnExceptionInMainLoop() {
    ShowError();
    // True keeps the main loop running.
    return true;
}

}  // namespace veldrane
