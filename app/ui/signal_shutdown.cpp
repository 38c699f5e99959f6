#include "app/ui/signal_shutdown.h"

#include "app/ui/message_boxes.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <glib-unix.h>

#include <algorithm>
#include <csignal>

namespace veldrane {

namespace {

// The answer a box gives when its title bar's close box ends it.
int CancelId(wxDialog* dialog) {
    if (const auto* box = dynamic_cast<const MessageBoxDialog*>(dialog)) return box->CloseId();
    return wxID_CANCEL;
}

gboolean OnSignal(gpointer data) {
    static_cast<SignalShutdown*>(data)->Request();
    return G_SOURCE_CONTINUE;
}

}  // namespace

SignalShutdown::SignalShutdown(std::function<void()> close_main_window)
    : close_main_window_(std::move(close_main_window)) {
    Register();
}

SignalShutdown::~SignalShutdown() {
    for (const unsigned id : sources_) g_source_remove(id);
}

void SignalShutdown::Listen() {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sources_.push_back(g_unix_signal_add(signal, OnSignal, this));
}

void SignalShutdown::Request() {
    requested_ = true;
    Continue();
}

int SignalShutdown::Enter(wxDialog* dialog) {
    // Once the program is ending no box opens: it answers at once as if closed.
    if (requested_) return CancelId(dialog);
    open_.push_back(dialog);
    return wxID_NONE;
}

void SignalShutdown::Exit(wxDialog* dialog) {
    if (auto it = std::find(open_.rbegin(), open_.rend(), dialog); it != open_.rend())
        open_.erase(std::next(it).base());
    // The box's own loop has ended; the next one, or the main window, is closed from the
    // loop that is running now.
    if (requested_) wxTheApp->CallAfter([this] { Continue(); });
}

void SignalShutdown::Continue() {
    if (wxDialog* box = OpenBox()) {
        if (!box->IsModal()) return;  // already ending; its Exit goes on from there
        box->Close();
        if (box->IsModal()) box->EndModal(CancelId(box));
        return;
    }
    close_main_window_();
}

}  // namespace veldrane
