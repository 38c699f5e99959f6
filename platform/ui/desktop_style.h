// Application-wide look set through GTK's style sheets: tooltip colour and the compact
// control heights the window layouts are measured in.
#pragma once

#include <wx/colour.h>

namespace veldrane {

// Text fields, drop-down boxes and push buttons as low as their fixed places need.
void UseCompactControls();

// The background of every tooltip of the application.
void SetTooltipBackground(const wxColour& colour);

}  // namespace veldrane
