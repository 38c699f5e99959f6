/*
 * Sends wording through one process-wide translator pointer, or copies it unchanged when none is
 * set.
 */
#include "platform/message_language.h"

#include "platform/gbk.h"

#include <atomic>

namespace veldrane {
namespace {
std::atomic<MessageTranslator> g_translator{nullptr};
}  // namespace

void SetMessageTranslator(MessageTranslator translator) { g_translator.store(translator); }

std::string Localized(std::string_view gbk) {
    // Loaded once, so the pointer tested is the pointer called.
    const MessageTranslator translate = g_translator.load();
    return translate ? translate(gbk) : std::string(gbk);
}

std::string LG(const char* utf8_literal) { return Localized(G(utf8_literal)); }

}  // namespace veldrane
