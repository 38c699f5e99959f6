// The language the windows speak. Simplified Chinese is the program's own; English is
// offered to users whose locale asks for it.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

enum class InterfaceLanguage { Chinese, English };

// From the name of the messages locale ("en_US.UTF-8", "zh_CN.UTF-8", "C"...): English for
// "en" and "en_*", Chinese for everything else, the C and POSIX locales included.
InterfaceLanguage LanguageOfLocale(std::string_view messages_locale);

// Takes the desktop's locale so that the toolkit's own texts (file dialogs) follow it, and
// returns the messages locale's name. Numbers keep the C form: files and the run's texts
// must read the same whatever the user's locale.
std::string UseDesktopLocale();

}  // namespace veldrane
