// The browser's own texts (GBK), in one place.
#pragma once

#include <string>

namespace veldrane {

// The view could not be made, or is gone when a page is asked for.
const std::string& BrowserNotCreatedText();
const std::string& BrowserUnavailableText();

// An address the browser cannot take, as it was given.
std::string InvalidUrlText(const std::string& url);

}  // namespace veldrane
