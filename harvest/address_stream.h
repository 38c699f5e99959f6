// Extraction over text that arrives in pieces (a file read or mapped in blocks, a pipe): the
// same addresses as the whole text read as one page. Whole lines are read where they lie;
// only the unfinished line at the end of a piece is kept, and of it at most its cut.
#pragma once

#include "harvest/address_extractor.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace veldrane {

// The first CR or LF of `s`, or npos.
std::size_t FirstLineBreak(std::string_view s);
// Just after the last CR or LF of `s`, or 0.
std::size_t EndOfLastLineBreak(std::string_view s);

// Cuts a stream of pieces into runs of whole lines, each ending with its break, as the page
// would split them: a line across two pieces comes as one run of its own, ending with an LF,
// of which at most the first `keep` bytes are kept; a CR LF split between two pieces is one
// break. Each run goes to on_lines(text, kept): `kept` when the text is the cutter's own copy
// (valid only during the call), else a part of the piece fed.
class LineCutter {
public:
    explicit LineCutter(std::size_t keep = kPageLineCut) : keep_(keep) { line_.reserve(keep + 1); }

    template <typename OnLines>
    void Feed(std::string_view piece, OnLines&& on_lines) {
        if (after_cr_ && !piece.empty()) {
            after_cr_ = false;
            if (piece.front() == '\n') piece.remove_prefix(1);  // the second half of a CR LF
        }
        if (piece.empty()) return;
        if (unfinished_) {
            const std::size_t brk = FirstLineBreak(piece);
            Keep(piece.substr(0, brk));
            if (brk == std::string_view::npos) return;
            // The line ends here; its break counts once, whatever its kind.
            line_.push_back('\n');
            on_lines(std::string_view(line_), true);
            line_.clear();
            unfinished_ = false;
            piece.remove_prefix(brk);
            if (piece.front() == '\r' && piece.size() == 1) after_cr_ = true;
            piece.remove_prefix(piece.size() > 1 && piece[0] == '\r' && piece[1] == '\n' ? 2 : 1);
            if (piece.empty()) return;
        }
        const std::size_t whole = EndOfLastLineBreak(piece);
        if (whole > 0) {
            on_lines(piece.substr(0, whole), false);
            if (piece[whole - 1] == '\r' && whole == piece.size()) after_cr_ = true;
        }
        if (whole < piece.size()) {
            unfinished_ = true;
            Keep(piece.substr(whole));
        }
    }

    // The end of the stream: the last line, with or without a break. The cutter can then
    // start again.
    template <typename OnLines>
    void Finish(OnLines&& on_lines) {
        if (unfinished_) on_lines(std::string_view(line_), true);
        line_.clear();
        unfinished_ = false;
        after_cr_ = false;
    }

private:
    // Keeps the start of an unfinished line: what follows a line's cut is never read.
    void Keep(std::string_view part) { line_.append(part.substr(0, keep_ - std::min(line_.size(), keep_))); }

    std::size_t keep_;
    std::string line_;         // the unfinished line, at most `keep_` bytes
    bool unfinished_ = false;  // line_ holds the start of a line (possibly empty of bytes)
    bool after_cr_ = false;    // the last piece ended with a CR: a first LF belongs to it
};

class AddressStream {
public:
    explicit AddressStream(AddressSink& sink) : sink_(&sink) {}
    // Numbers every address with its line, from 1.
    explicit AddressStream(LineAddressSink& sink) : line_sink_(&sink) {}

    // The next piece of the stream; it needs to live only during the call.
    void Feed(std::string_view piece) {
        cutter_.Feed(piece, [this](std::string_view lines, bool) { Extract(lines); });
    }
    // The end of the stream: the last line, with or without a break. The stream can then
    // start again from line 1.
    void Finish() {
        cutter_.Finish([this](std::string_view lines, bool) { Extract(lines); });
        line_number_ = 1;
    }

private:
    void Extract(std::string_view whole_lines);

    AddressSink* sink_ = nullptr;
    LineAddressSink* line_sink_ = nullptr;
    LineCutter cutter_;
    std::size_t line_number_ = 1;  // of the next line to extract
};

}  // namespace veldrane
