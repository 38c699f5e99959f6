/*
 * Chooses the catalogue and looks texts up in it. UseInterfaceLanguage sets or drops the wx
 * translations and the core's message translator together, so windows and messages change language
 * as one. Tr and TrGbk differ only in the encoding of their source.
 */
#include "platform/ui/translation.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/message_language.h"

#include <wx/translation.h>

namespace veldrane {

namespace {
// The core's wording through the catalogue: what it does not hold keeps its bytes.
std::string CatalogueWording(std::string_view gbk) {
    const wxString source = wxString::FromUTF8(GbkToUtf8(gbk));
    const wxString& translated = wxGetTranslation(source, kCatalogueDomain);
    // A missing entry gives the source back; returning the original bytes avoids a round trip that
    // could alter bytes that are not valid GBK.
    if (translated == source) return std::string(gbk);
    return Utf8ToGbk(translated.utf8_string());
}
}  // namespace

std::vector<std::string> CatalogueFolders() {
    // Built: beside the program. Installed: the program is in lib/veldranescan/.
    return {ProgramFolder() + "locale", ProgramFolder() + "../../share/locale"};
}

void UseInterfaceLanguage(InterfaceLanguage language, const std::vector<std::string>& folders) {
    if (language == InterfaceLanguage::Chinese) {
        wxTranslations::Set(nullptr);
        SetMessageTranslator(nullptr);
        return;
    }
    for (const std::string& folder : folders)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
    auto* translations = new wxTranslations;
    translations->SetLanguage("en");
    // Set takes ownership and deletes the translations set before.
    wxTranslations::Set(translations);
    // Names the language of the source texts, which wx would otherwise take to be English.
    translations->AddCatalog(kCatalogueDomain, wxLANGUAGE_CHINESE_SIMPLIFIED);
    SetMessageTranslator(&CatalogueWording);
}

wxString Tr(const char* utf8_source) { return wxGetTranslation(wxString::FromUTF8(utf8_source), kCatalogueDomain); }

wxString TrGbk(std::string_view gbk) { return wxGetTranslation(wxString::FromUTF8(GbkToUtf8(gbk)), kCatalogueDomain); }

}  // namespace veldrane
