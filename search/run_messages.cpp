#include "search/run_messages.h"

#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

namespace veldrane {

std::string RetryText(std::int32_t seconds) { return FormatS(LG("等待 %s 秒后重试"), std::to_string(seconds)); }

std::string ProxyPauseText(ProxyFailure failure, const std::string& shown_proxy) {
    const bool named = !shown_proxy.empty();
    std::string what;
    if (failure == ProxyFailure::Authentication)
        what = named ? FormatS(LG("代理服务器 %s 身份验证失败，"), shown_proxy) : LG("代理服务器身份验证失败，");
    else what = named ? FormatS(LG("无法连接代理服务器 %s，"), shown_proxy) : LG("无法连接代理服务器，");
    return what + LG("已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续");
}

}  // namespace veldrane
