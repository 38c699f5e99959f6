// Text crossing between widgets (Unicode, "\n" breaks) and the core (GBK, CR LF breaks).
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace veldrane {

wxString ToWx(std::string_view gbk);
std::string FromWx(const wxString& text);

// A multi-line editor's text: CR LF in the core, "\n" in the widget.
wxString EditorTextToWx(std::string_view gbk_crlf);
std::string EditorTextFromWx(const wxString& text);

// File-system paths are UTF-8 bytes.
wxString PathToWx(const std::string& path);
std::string PathFromWx(const wxString& path);

}  // namespace veldrane
