// WARC records from a stream of bytes, plain or gzip (one member per record, as web crawls ship
// them, or any other cut into members). Fed in pieces of any size; hands on each record's
// header fields and its body in pieces, and stops at the first fault with where it lies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veldrane {

struct WarcRecord {
    std::string type;          // WARC-Type: "conversion", "response", "warcinfo"...
    std::string target_uri;    // WARC-Target-URI
    std::string content_type;  // Content-Type of the block
    std::uint64_t offset = 0;  // where the record starts in the file: its gzip member's start, or its own
    std::uint64_t length = 0;  // Content-Length
};

// Why reading stopped; the companion words it.
enum class WarcFaultKind {
    GzipStart,       // the decompressor could not start
    GzipCorrupt,     // a gzip member's data is broken
    NotGzip,         // a gzip file goes on with something that is no gzip member
    OutOfMemory,     // while decompressing
    GzipCutShort,    // the file ends inside a gzip member
    HeaderCutShort,  // the file ends inside a record header
    BodyCutShort,    // Content-Length runs past the end of the file (`missing` bytes)
    NotWarcFile,     // the first bytes are no WARC header
    NotWarcRecord,   // a later record is no WARC record
    HeaderTooLong,
    BadLength,  // Content-Length is not a decimal number of at most 18 digits
    NoLength,   // a record without Content-Length
};

struct WarcFault {
    std::uint64_t offset = 0;  // of the record (its gzip member) where reading stopped
    WarcFaultKind kind = WarcFaultKind::NotWarcFile;
    std::uint64_t missing = 0;  // bytes, for BodyCutShort
};

class WarcRecordHandler {
public:
    virtual ~WarcRecordHandler() = default;
    virtual void OnRecordStart(const WarcRecord& record) = 0;
    // The next piece of the record's body; it lives only during the call.
    virtual void OnRecordBody(std::string_view piece) = 0;
    virtual void OnRecordEnd() = 0;
};

class WarcReader {
public:
    explicit WarcReader(WarcRecordHandler& handler);
    ~WarcReader();

    // The next bytes of the file. False after a fault (see fault()); later calls do nothing.
    bool Feed(std::string_view bytes);
    // The end of the file: a record or gzip member left unfinished is a fault.
    bool Finish();
    const std::optional<WarcFault>& fault() const { return fault_; }

private:
    struct Inflater;
    bool Parse(std::string_view bytes);
    bool Fail(std::uint64_t offset, WarcFaultKind kind, std::uint64_t missing = 0);
    bool ParseHeader();
    std::uint64_t RecordOffsetHere() const;

    WarcRecordHandler& handler_;
    std::unique_ptr<Inflater> inflater_;
    enum class Kind { Unknown, Plain, Gzip } kind_ = Kind::Unknown;
    std::string sniffed_;  // the first bytes, until the kind is known
    enum class State { Between, Header, Body } state_ = State::Between;
    std::string header_;  // the record header read so far
    WarcRecord record_;
    std::uint64_t body_left_ = 0;
    std::uint64_t raw_offset_ = 0;     // bytes of the file fed so far
    std::uint64_t plain_offset_ = 0;   // bytes of WARC text read so far
    std::uint64_t member_offset_ = 0;  // start of the gzip member being read
    std::optional<WarcFault> fault_;
};

}  // namespace veldrane
