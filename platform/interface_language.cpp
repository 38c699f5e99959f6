/*
 * Sets the process's locale and maps the messages locale's name to one of two languages.
 */
#include "platform/interface_language.h"

#include <clocale>

namespace veldrane {

InterfaceLanguage LanguageOfLocale(std::string_view messages_locale) {
    if (messages_locale == "en" || messages_locale.starts_with("en_") || messages_locale.starts_with("en."))
        return InterfaceLanguage::English;
    return InterfaceLanguage::Chinese;
}

std::string UseDesktopLocale() {
    std::setlocale(LC_ALL, "");
    // Must follow LC_ALL, which sets the numeric category too.
    std::setlocale(LC_NUMERIC, "C");
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    return messages ? messages : "C";
}

}  // namespace veldrane
