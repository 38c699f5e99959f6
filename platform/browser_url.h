// Addresses handed to the embedded browser. A Verbatim keyword reaches the address
// as raw GBK bytes with its blanks; WebKit takes only valid URLs, so those bytes are
// percent-encoded here, each as its own byte, before navigating.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

// Percent-encodes every byte not allowed in a URL (controls, blanks, bytes 0x7F and
// above, and " < > \ ^ ` { | }), and a "%" that does not start an escape. Existing
// "%XX" escapes and every other byte pass unchanged.
std::string EscapeUrlForBrowser(std::string_view url);

}  // namespace veldrane
