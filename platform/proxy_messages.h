// The words for a faulty proxy text (GBK), in one place.
#pragma once

#include "platform/proxy_setting.h"

#include <string>

namespace veldrane {

// What is wrong, to follow the words for the proxy ("代理地址"); never the text itself.
std::string ProxyProblemText(ProxyProblem problem);

}  // namespace veldrane
