// The program's texts in the interface's language. The Simplified Chinese source text is the
// catalogue's key: with no catalogue (every locale but English) it is shown as it stands.
// Only window edges translate; texts written to files and the page markers never do.
#pragma once

#include "platform/interface_language.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// The catalogue's domain and the folders that hold <language>/LC_MESSAGES/<domain>.mo.
inline constexpr char kCatalogueDomain[] = "veldranescan";
std::vector<std::string> CatalogueFolders();

// Makes `language` the windows' language, its catalogue read from the first of `folders`
// that has it; Chinese drops any catalogue. The core's messages follow (platform/message_language).
void UseInterfaceLanguage(InterfaceLanguage language, const std::vector<std::string>& folders);

// A source text written in the program (UTF-8), for a window, box, menu, status panel or tooltip.
wxString Tr(const char* utf8_source);
// A text the core built in GBK, translated by its message id when the catalogue knows it whole.
wxString TrGbk(std::string_view gbk);

}  // namespace veldrane
