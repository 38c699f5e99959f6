// The run's own texts (GBK), in one place: its statuses, questions and messages.
#pragma once

#include "platform/proxy_setting.h"

#include <cstdint>
#include <string>

namespace veldrane {

// Starting: no connection, nothing to search, an engine not in the list, the start line asked for.
const std::string& NotConnectedText();
const std::string& NoKeywordsText();
std::string EngineNotListedText(const std::string& engine_text);
const std::string& StartLineTitle();
const std::string& StartLinePrompt();
const std::string& StartLineBeyondListText();

// The activity panel: clearing the browser's data, reading pages (with a note when the last
// page was cut at its bound), a page that asks for verification or a proxy login, stopping, the end.
const std::string& ClearingBrowserDataText();
const std::string& SearchingText();
std::string SearchingCutText();
const std::string& VerifyText();
const std::string& ProxyLoginText();
const std::string& StoppingText();
const std::string& SearchEndedText();
// The desktop notice at the end, with the count of addresses found.
std::string SearchEndedNotice(std::int32_t found);

// The run's place was saved on the user's command.
const std::string& ProgressSavedText();

// The countdown before a page is asked for again: "等待 N 秒后重试".
std::string RetryText(std::int32_t seconds);

// The pause on a page that did not come through the proxy; `shown_proxy` is the proxy's URL
// with its credentials masked, "" when the proxy is the environment's (not named).
std::string ProxyPauseText(ProxyFailure failure, const std::string& shown_proxy);

}  // namespace veldrane
