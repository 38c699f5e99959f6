/*
 * Applies small CSS rule sets to the whole default screen. Each public function owns a static
 * provider and lends it to one shared helper, so the control sizes and the tooltip colour can be
 * set in either order without replacing each other.
 */
#include "platform/ui/desktop_style.h"

#include <gtk/gtk.h>

#include <string>

namespace veldrane {

namespace {
// One provider per purpose, kept for the program's life: setting again replaces its rules.
void SetStyleSheet(GtkCssProvider*& provider, const std::string& css) {
    GdkScreen* screen = gdk_screen_get_default();
    // Without a screen the provider stays null, so a later call starts afresh.
    if (!screen) return;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
}
}  // namespace

void UseCompactControls() {
    static GtkCssProvider* provider = nullptr;
    // These rules never change, so one load is enough.
    if (provider) return;
    SetStyleSheet(provider,
                  "entry { min-height: 0; padding: 0 3px; }\n"
                  "combobox entry { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
                  "combobox button, button { min-height: 0; min-width: 0; padding: 0 4px; }\n");
}

void SetTooltipBackground(const wxColour& colour) {
    static GtkCssProvider* provider = nullptr;
    const std::string rgb = "rgb(" + std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," +
                            std::to_string(colour.Blue()) + ")";
    // A theme's background image would be painted over the colour, hence none. Red 255, green 255,
    // blue 225 becomes rgb(255,255,225); the text stays black whatever the colour.
    SetStyleSheet(provider, "tooltip, tooltip.background { background-color: " + rgb +
                                "; background-image: none; border-radius: 0; }\n"
                                "tooltip label, tooltip * { color: #000000; }\n");
}

}  // namespace veldrane
