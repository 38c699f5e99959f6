// The keyword list a first start shows: fourteen lines, each followed by CR LF.
#pragma once

#include <string>

namespace veldrane {

const std::string& DefaultKeywordText();  // GBK

}  // namespace veldrane
