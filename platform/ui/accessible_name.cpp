#include "platform/ui/accessible_name.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace veldrane {

namespace {

AtkObject* AtkOf(GtkWidget* widget) { return widget ? gtk_widget_get_accessible(widget) : nullptr; }

AtkRole RoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
        case AccessibleRole::SpinButton: return ATK_ROLE_SPIN_BUTTON;
        case AccessibleRole::List: return ATK_ROLE_LIST;
        case AccessibleRole::Unchanged: break;
    }
    return ATK_ROLE_INVALID;
}

void Name(GtkWidget* widget, const wxString& name, AccessibleRole role) {
    AtkObject* atk = AtkOf(widget);
    if (!atk) return;
    atk_object_set_name(atk, name.utf8_str());
    if (role != AccessibleRole::Unchanged) atk_object_set_role(atk, RoleOf(role));
}

}  // namespace

void SetAccessibleName(wxWindow* window, const wxString& name, AccessibleRole role) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    Name(widget, name, role);
    // The entry of an editable drop-down box is what has the focus.
    if (widget && GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)))
        Name(gtk_bin_get_child(GTK_BIN(widget)), name, AccessibleRole::Unchanged);
    // A scrolled text view, and a drawn list's rows, have their focus inside.
    if (widget && GTK_IS_SCROLLED_WINDOW(widget) && gtk_bin_get_child(GTK_BIN(widget)))
        Name(gtk_bin_get_child(GTK_BIN(widget)), name, role);
    // A check box with its label on the left is a box around a label and a bare check button:
    // the button is what takes the focus, and it has no text of its own.
    if (widget && GTK_IS_BOX(widget)) {
        GList* inner = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* i = inner; i; i = i->next) {
            auto* part = static_cast<GtkWidget*>(i->data);
            if (gtk_widget_get_can_focus(part)) Name(part, name, role);
        }
        g_list_free(inner);
    }
    for (wxWindow* child : window->GetChildren()) {
        if (child->AcceptsFocus() && !child->IsTopLevel())
            Name(static_cast<GtkWidget*>(child->GetHandle()), name, role);
    }
}

wxString AccessibleName(wxWindow* window) {
    AtkObject* atk = AtkOf(static_cast<GtkWidget*>(window->GetHandle()));
    const char* name = atk ? atk_object_get_name(atk) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

bool ReadsAsPushButton(wxWindow* window) {
    AtkObject* atk = AtkOf(static_cast<GtkWidget*>(window->GetHandle()));
    return atk && atk_object_get_role(atk) == ATK_ROLE_PUSH_BUTTON;
}

}  // namespace veldrane
