// A field that shows text read from a file and gives back the very bytes read while the user
// leaves it alone, although the toolkit could not show them faithfully (NUL, bytes not GBK).
#pragma once

#include <string>

class wxComboBox;

namespace veldrane {

void ShowKeepingBytes(wxComboBox* field, const std::string& gbk);
// The field's text, GBK: the kept bytes while it shows what it was given, else its text now.
std::string TextKeepingBytes(const wxComboBox* field);

}  // namespace veldrane
