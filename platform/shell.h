// Hands a web address or a "mailto:" link to the desktop's default program, and a notice
// to the desktop's notification service.
#pragma once

#include <string>

namespace veldrane {

class Shell {
public:
    virtual ~Shell() = default;
    // The outcome is not examined: a target nothing can open is silently dropped.
    virtual void Open(const std::string& target) = 0;
    // A desktop notification (GBK texts). Where the desktop has no notification service,
    // nothing is shown and nothing fails.
    virtual void Notify(const std::string& title, const std::string& text) = 0;
};

}  // namespace veldrane
