#include "platform/ui/translation.h"

#include "platform/file_io.h"
#include "platform/gbk.h"

#include <wx/translation.h>

namespace veldrane {

std::vector<std::string> CatalogueFolders() {
    // Built: beside the program. Installed: the program is in lib/veldranescan/.
    return {ProgramFolder() + "locale", ProgramFolder() + "../../share/locale"};
}

void UseInterfaceLanguage(InterfaceLanguage language, const std::vector<std::string>& folders) {
    if (language == InterfaceLanguage::Chinese) {
        wxTranslations::Set(nullptr);
        return;
    }
    for (const std::string& folder : folders)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
    auto* translations = new wxTranslations;
    translations->SetLanguage("en");
    wxTranslations::Set(translations);
    translations->AddCatalog(kCatalogueDomain, wxLANGUAGE_CHINESE_SIMPLIFIED);
}

wxString Tr(const char* utf8_source) { return wxGetTranslation(wxString::FromUTF8(utf8_source), kCatalogueDomain); }

wxString TrGbk(std::string_view gbk) { return wxGetTranslation(wxString::FromUTF8(GbkToUtf8(gbk)), kCatalogueDomain); }

}  // namespace veldrane
