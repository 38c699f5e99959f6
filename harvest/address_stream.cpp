#include "harvest/address_stream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace veldrane {
namespace {

// End of the last whole line break in `s`: after its last LF, or after its last CR unless
// that CR is the final byte and may be the first half of a CR LF.
std::size_t EndOfWholeLines(std::string_view s) {
    for (std::size_t i = s.size(); i > 0; --i) {
        const char c = s[i - 1];
        if (c == '\n' || (c == '\r' && i < s.size())) return i;
    }
    return 0;
}

}  // namespace

AddressStream::AddressStream(AddressSink& sink, std::size_t block) : sink_(&sink), block_(std::max<std::size_t>(block, 1)) {
    buffer_.resize(kPageLineCut + 1 + block_);
}

AddressStream::AddressStream(LineAddressSink& sink, std::size_t block)
    : line_sink_(&sink), block_(std::max<std::size_t>(block, 1)) {
    buffer_.resize(kPageLineCut + 1 + block_);
}

std::span<char> AddressStream::Room() { return {buffer_.data() + pending_, block_}; }

void AddressStream::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), block_);
        std::memcpy(Room().data(), bytes.data(), n);
        Commit(n);
        bytes.remove_prefix(n);
    }
}

void AddressStream::Commit(std::size_t filled) {
    char* const room = buffer_.data() + pending_;
    std::size_t fresh = std::min(filled, block_);
    if (skipping_) {
        // Still inside the part of the line that does not count, up to the next break.
        const char* brk = static_cast<const char*>(std::memchr(room, '\n', fresh));
        const std::size_t before_lf = brk ? static_cast<std::size_t>(brk - room) : fresh;
        if (const void* cr = std::memchr(room, '\r', before_lf)) brk = static_cast<const char*>(cr);
        if (!brk) return;
        fresh -= static_cast<std::size_t>(brk - room);
        std::memmove(room, brk, fresh);
        skipping_ = false;
    }
    const std::size_t size = pending_ + fresh;
    const std::size_t whole = EndOfWholeLines(std::string_view(buffer_.data(), size));
    if (whole > 0) Extract(std::string_view(buffer_.data(), whole));
    // The unfinished line stays. What follows its cut is never read; a final CR may still be
    // half of a CR LF, so it stays too.
    const bool ends_in_cr = size > whole && buffer_[size - 1] == '\r';
    const std::size_t text = size - whole - (ends_in_cr ? 1 : 0);
    const std::size_t kept = std::min(text, kPageLineCut);
    if (whole > 0) std::memmove(buffer_.data(), buffer_.data() + whole, kept);
    pending_ = kept;
    if (ends_in_cr) buffer_[pending_++] = '\r';
    else if (text > kPageLineCut) skipping_ = true;
}

void AddressStream::Finish() {
    Extract(std::string_view(buffer_.data(), pending_));
    pending_ = 0;
    skipping_ = false;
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
