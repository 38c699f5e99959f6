// Hands a web address or a "mailto:" link to the desktop's default program.
#pragma once

#include <string>

namespace veldrane {

class Shell {
public:
    virtual ~Shell() = default;
    // The outcome is not examined: a target nothing can open is silently dropped.
    virtual void Open(const std::string& target) = 0;
};

}  // namespace veldrane
