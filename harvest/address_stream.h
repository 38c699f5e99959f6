// Extraction over text that arrives in blocks (a file, a pipe): the same addresses as the
// whole text read as one page, holding one block and at most one line's cut at a time.
#pragma once

#include "harvest/address_extractor.h"

#include <cstddef>
#include <span>
#include <string>

namespace veldrane {

class AddressStream {
public:
    explicit AddressStream(AddressSink& sink, std::size_t block = kDefaultBlock);
    // Numbers every address with its line, from 1.
    explicit AddressStream(LineAddressSink& sink, std::size_t block = kDefaultBlock);

    // Room for the next bytes of the stream, `Block()` bytes; Commit says how many were filled.
    std::span<char> Room();
    void Commit(std::size_t filled);
    // The same through a copy.
    void Feed(std::string_view bytes);
    // The end of the stream: the last line, with or without a break.
    void Finish();

    std::size_t Block() const { return block_; }

    // Small enough that a block read from the page cache is still in the processor's cache
    // when it is scanned (measured: 64 KiB beat 16 KiB, 256 KiB and 1 MiB).
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 16;

private:
    void Extract(std::string_view whole_lines);

    AddressSink* sink_ = nullptr;
    LineAddressSink* line_sink_ = nullptr;
    const std::size_t block_;
    std::string buffer_;          // the unfinished line, then the room
    std::size_t pending_ = 0;     // bytes of the unfinished line at the front of buffer_
    bool skipping_ = false;       // the unfinished line is past its cut: bytes up to a break go
    std::size_t line_number_ = 1; // of the first line in buffer_
};

}  // namespace veldrane
