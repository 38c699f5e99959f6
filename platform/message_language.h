// The interface's language for texts the core builds with a path, a name or a number inside.
// The windows' catalogue knows only whole texts, so each such builder passes its own wording
// (template or fragment) through here before substituting. Until a window side installs a
// translator the wording stays the program's Chinese: the companion and the core's tests see it.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

// Takes GBK wording and returns it in the interface's language, in GBK.
using MessageTranslator = std::string (*)(std::string_view gbk);

// nullptr goes back to the program's own wording. Set before any worker builds a message.
void SetMessageTranslator(MessageTranslator translator);

// `gbk` in the interface's language.
std::string Localized(std::string_view gbk);

// Localized(G(utf8_literal)): the program's own wording, written in the source.
std::string LG(const char* utf8_literal);

}  // namespace veldrane
