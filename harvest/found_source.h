// Where the result list's entries were first found: the run names the page it is about to
// harvest, and every entry that page adds keeps that source.
#pragma once

#include <cstdint>
#include <string>

namespace veldrane {

struct FoundSource {
    std::string engine_key;         // the catalogue row's selector key
    std::int32_t keyword_line = 0;  // 1-based number of the keyword line
    std::string keyword;            // that line's text, GBK
    std::string page_url;           // the address requested
    std::string page_value;         // its page part
    std::int64_t found_at = 0;      // seconds since 1970-01-01 UTC, set by the list
};

class FoundSourceNote {
public:
    virtual ~FoundSourceNote() = default;
    // Entries added from now on were found there.
    virtual void SetFoundSource(FoundSource source) = 0;
};

}  // namespace veldrane
