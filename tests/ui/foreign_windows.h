// Windows the program did not make (a page's print dialog, say), seen while a test runs.
#pragma once

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

namespace veldrane::testing_ui {

// While it lives, looks every 100 ms for shown GTK windows that are none of the program's
// and closes them, so that a modal one cannot hold the test; Seen() names their types.
// The check runs inside any nested loop a modal window starts.
class ForeignWindowWatch {
public:
    ForeignWindowWatch() { source_ = g_timeout_add(100, Look, this); }
    ~ForeignWindowWatch() { g_source_remove(source_); }
    ForeignWindowWatch(const ForeignWindowWatch&) = delete;
    ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;

    const std::vector<std::string>& Seen() const { return seen_; }

private:
    static bool Ours(GtkWidget* widget) {
        for (wxWindow* window : wxTopLevelWindows)
            if (window->GetHandle() == widget) return true;
        return false;
    }

    // By name: the X11 header that declares GtkPlug clashes with the tests' names.
    static bool IsPlug(GtkWindow* window) {
        const GType plug = g_type_from_name("GtkPlug");
        return plug && G_TYPE_CHECK_INSTANCE_TYPE(window, plug);
    }

    static gboolean Look(gpointer data) {
        auto* self = static_cast<ForeignWindowWatch*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            // Tooltips and menus are popups; a window not shown is nobody's concern; the tray
            // icon is a plug the panel holds.
            if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP || !gtk_widget_get_visible(GTK_WIDGET(window)) ||
                IsPlug(window) || Ours(GTK_WIDGET(window)))
                continue;
            self->seen_.push_back(G_OBJECT_TYPE_NAME(window));
            if (GTK_IS_DIALOG(window)) gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
            else gtk_widget_hide(GTK_WIDGET(window));
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    guint source_ = 0;
    std::vector<std::string> seen_;
};

}  // namespace veldrane::testing_ui
