/*
 * Holds the wording of the run's statuses, questions and messages. Fixed texts are handed out by
 * reference as G gives them, while texts with a value in them are put together from localized
 * parts and returned as new strings.
 */
#include "search/run_messages.h"

#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/page_bounds.h"
#include "platform/text.h"

namespace veldrane {

const std::string& NotConnectedText() { return G("您还没有连接到网上！"); }

const std::string& NoKeywordsText() { return G("请先输入搜索关键字列表"); }

std::string EngineNotListedText(const std::string& engine_text) {
    return FormatS(LG("搜索引擎“%s”不在引擎列表中，请选择列表中的搜索引擎"), engine_text);
}

const std::string& StartLineTitle() { return G("搜索参数设置"); }

// The blanks widen the box as they always have.
const std::string& StartLinePrompt() { return G("请输入关键字搜索起始行数        "); }

const std::string& StartLineBeyondListText() { return G("搜索起始行数超过关键字列表行数！"); }

const std::string& ClearingBrowserDataText() { return G("清空IE数据..."); }

const std::string& SearchingText() { return G("正在搜索..."); }

// Text with a value in it goes through the catalogue here; the window would find no whole message to translate.
std::string SearchingCutText() {
    return Localized(SearchingText()) + FormatS(LG("（页面过大，只读取了前 %s）"), LG(kMaxPageSizeText));
}

const std::string& VerifyText() { return G("需要验证：请在右侧浏览器中完成验证"); }

const std::string& ProxyLoginText() { return G("代理服务器要求登录：请在右侧浏览器中输入代理的用户名和密码"); }

const std::string& StoppingText() { return G("终止搜索..."); }

const std::string& SearchEndedText() { return G("搜索已经结束！"); }

// The ended status is reused as the first sentence, so a change to its wording also changes the
// notice.
std::string SearchEndedNotice(std::int32_t found) {
    return Localized(SearchEndedText()) + LG("电邮：") + std::to_string(found);
}

const std::string& ProgressSavedText() { return G("已经保存当前电邮搜索进程！"); }

std::string RetryText(std::int32_t seconds) { return FormatS(LG("等待 %s 秒后重试"), std::to_string(seconds)); }

// Joins two parts: what went wrong, with or without the proxy's name, and the advice on how to go
// on, which is the same for both.
std::string ProxyPauseText(ProxyFailure failure, const std::string& shown_proxy) {
    const bool named = !shown_proxy.empty();
    std::string what;
    // Any failure other than Authentication is worded as a proxy that cannot be reached.
    if (failure == ProxyFailure::Authentication)
        what = named ? FormatS(LG("代理服务器 %s 身份验证失败，"), shown_proxy) : LG("代理服务器身份验证失败，");
    else what = named ? FormatS(LG("无法连接代理服务器 %s，"), shown_proxy) : LG("无法连接代理服务器，");
    return what + LG("已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续");
}

}  // namespace veldrane
