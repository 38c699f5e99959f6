/*
 * Finds the first and last line break of a piece of text, which is how the cutter splits a stream
 * into whole lines, and passes each run of lines to the extractor, numbered when the sink takes
 * line numbers.
 */
#include "harvest/address_stream.h"

#include <cstring>

namespace veldrane {

std::size_t FirstLineBreak(std::string_view s) {
    const void* lf = std::memchr(s.data(), '\n', s.size());
    const std::size_t before_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) : s.size();
    // Only a CR before the first LF can come first, so the search ends there: "ab\r\ncd" has its
    // LF at 3 and gives 2.
    const void* cr = std::memchr(s.data(), '\r', before_lf);
    if (cr) return static_cast<std::size_t>(static_cast<const char*>(cr) - s.data());
    return lf ? before_lf : std::string_view::npos;
}

std::size_t EndOfLastLineBreak(std::string_view s) {
    const void* lf = memrchr(s.data(), '\n', s.size());
    const std::size_t after_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) + 1 : 0;
    const void* cr = memrchr(s.data() + after_lf, '\r', s.size() - after_lf);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s.data()) + 1 : after_lf;
}

void AddressStream::Extract(std::string_view whole_lines) {
    if (sink_) {
        ExtractAddresses(whole_lines, *sink_);
        return;
    }
    ExtractAddresses(whole_lines, *line_sink_, line_number_);
    line_number_ += CountLineBreaks(whole_lines);
}

}  // namespace veldrane
