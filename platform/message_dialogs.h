// The modal message and input boxes, as the run and the commands need them; the windows
// show the real ones, tests answer with fakes.
#pragma once

#include <optional>
#include <string>

namespace veldrane {

class MessageDialogs {
public:
    virtual ~MessageDialogs() = default;
    virtual void ShowInformation(const std::string& text) = 0;  // caption "信息"
    virtual void ShowMessage(const std::string& text) = 0;      // caption: application title
    // One-line input with OK and Cancel; nullopt on Cancel.
    virtual std::optional<std::string> InputLine(const std::string& caption, const std::string& prompt,
                                                 const std::string& initial) = 0;
};

}  // namespace veldrane
