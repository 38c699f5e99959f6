#include "harvest/address_stream.h"

#include <algorithm>
#include <cstring>

namespace veldrane {
namespace {

// The first CR or LF of `s`, or npos.
std::size_t FirstBreak(std::string_view s) {
    const void* lf = std::memchr(s.data(), '\n', s.size());
    const std::size_t before_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) : s.size();
    const void* cr = std::memchr(s.data(), '\r', before_lf);
    if (cr) return static_cast<std::size_t>(static_cast<const char*>(cr) - s.data());
    return lf ? before_lf : std::string_view::npos;
}

// Just after the last CR or LF of `s`, or 0.
std::size_t EndOfLastBreak(std::string_view s) {
    const void* lf = memrchr(s.data(), '\n', s.size());
    const std::size_t after_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) + 1 : 0;
    const void* cr = memrchr(s.data() + after_lf, '\r', s.size() - after_lf);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s.data()) + 1 : after_lf;
}

}  // namespace

AddressStream::AddressStream(AddressSink& sink) : sink_(&sink) { line_.reserve(kPageLineCut + 1); }

AddressStream::AddressStream(LineAddressSink& sink) : line_sink_(&sink) { line_.reserve(kPageLineCut + 1); }

void AddressStream::Feed(std::string_view piece) {
    if (piece.empty()) return;
    if (after_cr_) {
        after_cr_ = false;
        if (piece.front() == '\n') piece.remove_prefix(1);  // the second half of a CR LF
    }
    if (unfinished_) {
        const std::size_t brk = FirstBreak(piece);
        Keep(piece.substr(0, brk));
        if (brk == std::string_view::npos) return;
        // The line ends here; its break counts once, whatever its kind.
        line_.push_back('\n');
        Extract(line_);
        line_.clear();
        unfinished_ = false;
        piece.remove_prefix(brk);
        if (piece.front() == '\r' && piece.size() == 1) after_cr_ = true;
        piece.remove_prefix(piece.size() > 1 && piece[0] == '\r' && piece[1] == '\n' ? 2 : 1);
        if (piece.empty()) return;
    }
    const std::size_t whole = EndOfLastBreak(piece);
    if (whole > 0) {
        Extract(piece.substr(0, whole));
        if (piece[whole - 1] == '\r' && whole == piece.size()) after_cr_ = true;
    }
    if (whole < piece.size()) {
        unfinished_ = true;
        Keep(piece.substr(whole));
    }
}

void AddressStream::Keep(std::string_view part) {
    // What follows a line's cut is never read.
    line_.append(part.substr(0, kPageLineCut - std::min(line_.size(), kPageLineCut)));
}

void AddressStream::Finish() {
    if (unfinished_) Extract(line_);
    line_.clear();
    unfinished_ = false;
    after_cr_ = false;
    line_number_ = 1;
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
