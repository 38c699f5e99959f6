// The run's own status texts for proxies and retries (GBK), in one place.
#pragma once

#include "platform/proxy_setting.h"

#include <cstdint>
#include <string>

namespace veldrane {

// The countdown before a page is asked for again: "等待 N 秒后重试".
std::string RetryText(std::int32_t seconds);

// The pause on a page that did not come through the proxy; `shown_proxy` is the proxy's URL
// with its credentials masked, "" when the proxy is the environment's (not named).
std::string ProxyPauseText(ProxyFailure failure, const std::string& shown_proxy);

}  // namespace veldrane
