/*
 * Reads a WARC file, plain or gzip-compressed, from chunks of any size and reports each record to
 * a handler as a start, body pieces and an end. Feed decides the compression from the first two
 * bytes and unpacks if needed; Parse runs a state machine over the plain bytes, whose state
 * survives between chunks. Finish must be called after the last chunk, since only then can a
 * cut-off be told from data still to come. The first fault is kept and stops all further reading.
 */
#include "harvest/warc_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace veldrane {
namespace {

// Bounds the memory a header without a blank line can take: 1 MiB. Unpacked data is handed on in
// pieces of at most 256 KiB.
constexpr std::size_t kMaxHeader = std::size_t{1} << 20;
constexpr std::size_t kInflateOut = std::size_t{1} << 18;

std::string Lowered(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char above 0x7F may have; hence the
    // cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

struct WarcReader::Inflater {
    z_stream z{};
    bool open = false;
    bool in_member = false;  // a member has begun and not ended
    std::vector<unsigned char> out = std::vector<unsigned char>(kInflateOut);
    // Adding 16 to the window bits makes zlib accept the gzip wrapper and nothing else.
    Inflater() { open = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (open) inflateEnd(&z);
    }
};

WarcReader::WarcReader(WarcRecordHandler& handler) : handler_(handler) {}
WarcReader::~WarcReader() = default;

// Keeps the first fault, as later ones may be mere consequences, and returns false so that callers
// can write `return Fail(...)`.
bool WarcReader::Fail(std::uint64_t offset, WarcFaultKind kind, std::uint64_t missing) {
    if (!fault_) fault_ = WarcFault{offset, kind, missing};
    return false;
}

// In a gzip file this is where the member starts in the compressed file, so records sharing a
// member share an offset. In a plain file it is the record's own position.
std::uint64_t WarcReader::RecordOffsetHere() const { return kind_ == Kind::Gzip ? member_offset_ : plain_offset_; }

bool WarcReader::Feed(std::string_view bytes) {
    if (fault_) return false;
    if (kind_ == Kind::Unknown) {
        sniffed_.append(bytes);
        // A first chunk of one byte cannot be judged yet; it is kept and joined with the next.
        if (sniffed_.size() < 2) return true;
        kind_ = static_cast<unsigned char>(sniffed_[0]) == 0x1F && static_cast<unsigned char>(sniffed_[1]) == 0x8B
                    ? Kind::Gzip
                    : Kind::Plain;
        if (kind_ == Kind::Gzip) {
            inflater_ = std::make_unique<Inflater>();
            if (!inflater_->open) return Fail(0, WarcFaultKind::GzipStart);
        }
        // The bytes move to a local before Feed is entered again, now with kind_ settled, so it
        // recurses once and reads them from a buffer that nothing changes.
        const std::string first = std::move(sniffed_);
        return Feed(first);
    }
    if (kind_ == Kind::Plain) {
        raw_offset_ += bytes.size();
        return Parse(bytes);
    }
    Inflater& f = *inflater_;
    f.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    f.z.avail_in = static_cast<uInt>(bytes.size());
    // The file offset of this chunk's first byte, needed to turn a position in the chunk into one
    // in the file.
    const std::uint64_t base = raw_offset_;
    raw_offset_ += bytes.size();
    while (f.z.avail_in > 0) {
        f.z.next_out = f.out.data();
        f.z.avail_out = static_cast<uInt>(f.out.size());
        const uInt before = f.z.avail_in;
        const int ret = inflate(&f.z, Z_NO_FLUSH);
        if (f.z.avail_in != before) f.in_member = true;
        const std::size_t produced = f.out.size() - f.z.avail_out;
        if (produced > 0 && !Parse(std::string_view(reinterpret_cast<const char*>(f.out.data()), produced)))
            return false;
        // The output was parsed above, before member_offset_ moves, so its records carry the
        // offset of their own member. For a chunk of 500 bytes starting at 1000 with 120 left
        // over, the next member starts at 1380.
        if (ret == Z_STREAM_END) {
            // The next member starts just after this one.
            member_offset_ = base + (bytes.size() - f.z.avail_in);
            f.in_member = false;
            // Gzip members simply follow one another; the reset prepares the same stream for the
            // next one and sets total_in back to 0, which the fault test below relies on.
            inflateReset(&f.z);
            continue;
        }
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT)
            return Fail(member_offset_,
                        f.in_member && f.z.total_in > 10 ? WarcFaultKind::GzipCorrupt : WarcFaultKind::NotGzip);
        if (ret == Z_MEM_ERROR) return Fail(member_offset_, WarcFaultKind::OutOfMemory);
        // No input taken and no output made: zlib keeps its state and goes on with the next chunk.
        if (ret == Z_BUF_ERROR && produced == 0 && f.z.avail_in == before) break;  // needs more input
    }
    return true;
}

bool WarcReader::Finish() {
    if (fault_) return false;
    // A file of a single byte never got past the sniffing, so it is parsed here as plain. An empty
    // file has no records and passes.
    if (kind_ == Kind::Unknown && !sniffed_.empty()) {
        kind_ = Kind::Plain;
        const std::string first = std::move(sniffed_);
        if (!Feed(first)) return false;
    }
    // Tested before the record states, because a cut member usually leaves a record unfinished too
    // and the cut is the cause.
    if (kind_ == Kind::Gzip && inflater_->in_member) return Fail(member_offset_, WarcFaultKind::GzipCutShort);
    if (state_ == State::Header) return Fail(record_.offset, WarcFaultKind::HeaderCutShort);
    if (state_ == State::Body) return Fail(record_.offset, WarcFaultKind::BodyCutShort, body_left_);
    return true;
}

bool WarcReader::Parse(std::string_view bytes) {
    while (!bytes.empty()) {
        switch (state_) {
            case State::Between: {
                // Records end with two line breaks; any number of them is taken.
                std::size_t skip = 0;
                while (skip < bytes.size() && (bytes[skip] == '\r' || bytes[skip] == '\n')) ++skip;
                plain_offset_ += skip;
                bytes.remove_prefix(skip);
                if (bytes.empty()) return true;
                state_ = State::Header;
                header_.clear();
                record_ = WarcRecord{};
                record_.offset = RecordOffsetHere();
                break;
            }
            case State::Header: {
                const std::size_t had = header_.size();
                // Taking at most 4096 bytes a turn avoids copying a large part of the body into
                // the header buffer.
                header_.append(bytes.substr(0, 4096));  // a header is a few hundred bytes
                // Compares as much as has arrived: "WA" passes for now, and the rest is checked
                // when more comes.
                const std::size_t checked = std::min<std::size_t>(header_.size(), 5);
                if (header_.compare(0, checked, std::string_view("WARC/").substr(0, checked)) != 0)
                    return Fail(record_.offset, record_.offset == 0 && plain_offset_ == 0
                                                    ? WarcFaultKind::NotWarcFile
                                                    : WarcFaultKind::NotWarcRecord);
                // The blank line may be split between chunks, so the search steps back a little.
                // With 200 bytes held that end in LF CR and an LF arriving, it starts at 197 and
                // finds the end at 198; `used` is then 198 + 3 - 200 = 1.
                const std::size_t from = had > 3 ? had - 3 : 0;
                std::size_t end = header_.find("\n\r\n", from);
                std::size_t end_length = 3;
                // Bare line feeds are accepted as well, and the earlier of the two endings wins,
                // so a blank line inside the body is not taken for the header's end.
                if (const std::size_t lf = header_.find("\n\n", from); lf < end) end = lf, end_length = 2;
                if (end == std::string::npos) {
                    if (header_.size() > kMaxHeader) return Fail(record_.offset, WarcFaultKind::HeaderTooLong);
                    plain_offset_ += header_.size() - had;
                    bytes.remove_prefix(header_.size() - had);
                    break;
                }
                const std::size_t used = end + end_length - had;
                plain_offset_ += used;
                bytes.remove_prefix(used);
                // Drops the body bytes that were copied along; they are still in `bytes` for the
                // next state. The last field keeps its line feed.
                header_.resize(end + 1);
                if (!ParseHeader()) return false;
                break;
            }
            case State::Body: {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size()));
                // The view points into the caller's chunk or the unpacking buffer, which is
                // reused, so a handler must copy what it wants to keep.
                handler_.OnRecordBody(bytes.substr(0, n));
                body_left_ -= n;
                plain_offset_ += n;
                bytes.remove_prefix(n);
                if (body_left_ == 0) {
                    state_ = State::Between;
                    handler_.OnRecordEnd();
                }
                break;
            }
        }
    }
    return true;
}

// Skips the version line and reads the four fields used here, with names in any letter case. Lines
// without a colon are ignored, and a repeated field overwrites the earlier value.
bool WarcReader::ParseHeader() {
    bool has_length = false;
    std::size_t at = header_.find('\n') + 1;  // after the version line
    while (at < header_.size()) {
        std::size_t end = header_.find('\n', at);
        if (end == std::string::npos) end = header_.size();
        const std::string_view line(header_.data() + at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = Lowered(Trimmed(line.substr(0, colon)));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (name == "warc-type") record_.type = Lowered(value);
        else if (name == "warc-target-uri") record_.target_uri = value;
        else if (name == "content-type") record_.content_type = value;
        else if (name == "content-length") {
            // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow.
            if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit))
                return Fail(record_.offset, WarcFaultKind::BadLength);
            record_.length = std::stoull(std::string(value));
            has_length = true;
        }
    }
    // The length is the one thing that tells where the body ends, so reading cannot go on without
    // it.
    if (!has_length) return Fail(record_.offset, WarcFaultKind::NoLength);
    handler_.OnRecordStart(record_);
    body_left_ = record_.length;
    state_ = State::Body;
    // An empty body is ended here: Parse does not enter the Body state without further bytes, and
    // at the end of a file Finish would report the record as cut short.
    if (body_left_ == 0) {
        state_ = State::Between;
        handler_.OnRecordEnd();
    }
    return true;
}

}  // namespace veldrane
