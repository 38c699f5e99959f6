// Names and roles for screen readers. wxGTK has no wxAccessible: the name goes on the native
// widget's ATK object, which the desktop's accessibility bus (AT-SPI) reads.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace veldrane {

enum class AccessibleRole { Unchanged, PushButton, SpinButton, List };

// Sets `name` (and `role`) on `window`'s widget and, for a composite control, on the inner
// widget that takes the focus: an entry inside a drop-down box, the rows inside a list, the
// button of a check box whose label stands on its left.
void SetAccessibleName(wxWindow* window, const wxString& name, AccessibleRole role = AccessibleRole::Unchanged);

// The name a screen reader reads for `window`'s widget; empty for none.
wxString AccessibleName(wxWindow* window);
// Whether `window`'s widget reads as a push button.
bool ReadsAsPushButton(wxWindow* window);

}  // namespace veldrane
