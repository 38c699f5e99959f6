// Extraction over text that arrives in pieces (a file read or mapped in blocks, a pipe): the
// same addresses as the whole text read as one page. Whole lines are read where they lie;
// only the unfinished line at the end of a piece is kept, and of it at most its cut.
#pragma once

#include "harvest/address_extractor.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace veldrane {

class AddressStream {
public:
    explicit AddressStream(AddressSink& sink);
    // Numbers every address with its line, from 1.
    explicit AddressStream(LineAddressSink& sink);

    // The next piece of the stream; it needs to live only during the call.
    void Feed(std::string_view piece);
    // The end of the stream: the last line, with or without a break. The stream can then
    // start again from line 1.
    void Finish();

private:
    void Extract(std::string_view whole_lines);
    // Keeps the start of an unfinished line, up to the cut.
    void Keep(std::string_view part);

    AddressSink* sink_ = nullptr;
    LineAddressSink* line_sink_ = nullptr;
    std::string line_;             // the unfinished line, at most its cut
    bool unfinished_ = false;      // line_ holds the start of a line (possibly empty of bytes)
    bool after_cr_ = false;        // the last piece ended with a CR: a first LF belongs to it
    std::size_t line_number_ = 1;  // of the next line to extract
};

}  // namespace veldrane
