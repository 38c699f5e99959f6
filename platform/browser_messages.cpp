/*
 * Supplies the browser's message texts: the fixed ones come back by reference, the one quoting an
 * address is built per call.
 */
#include "platform/browser_messages.h"

#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

namespace veldrane {

const std::string& BrowserNotCreatedText() { return G("无法创建浏览器"); }

const std::string& BrowserUnavailableText() { return G("浏览器不可用"); }

std::string InvalidUrlText(const std::string& url) { return FormatS(LG("无效的网址：%s"), url); }

}  // namespace veldrane
