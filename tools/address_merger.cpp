#include "tools/address_merger.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "tools/merge_messages.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace veldrane {
namespace {

// Lines are found by 32-bit offsets and handed to ICU with 32-bit lengths.
constexpr std::size_t kMaxMergeText = std::numeric_limits<std::int32_t>::max();

// How often a merge reports its lines and looks whether it was called off.
constexpr std::size_t kWatchEveryLines = 1 << 16;

struct MergeCancelled {};

// The watch's two hooks, with the count of lines that have passed.
class Watcher {
public:
    explicit Watcher(const MergeWatch& watch) : watch_(watch) {}
    void Look() const {
        if (watch_.cancel && watch_.cancel->load(std::memory_order_relaxed)) throw MergeCancelled{};
    }
    void Lines(std::size_t lines) const {
        Look();
        if (watch_.on_lines) watch_.on_lines(lines);
    }

private:
    const MergeWatch& watch_;
};

// Case-insensitive collation of the user's locale. Where that locale's collation tells
// case apart even at this strength (the POSIX locale does), the root collation serves.
class Collation {
public:
    Collation() {
        coll_ = Open(uloc_getDefault());
        if (coll_ && !IgnoresCase(coll_)) {
            ucol_close(coll_);
            coll_ = nullptr;
        }
        if (!coll_) coll_ = Open("");
        if (!coll_) throw AppError(NoCollationText());
    }
    ~Collation() { ucol_close(coll_); }
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // The first 8 bytes of the line's sort key, zero-padded, read big-endian: comparing
    // the numbers compares the keys' beginnings.
    std::uint64_t Prefix(std::string_view line) {
        const std::u16string& u = Utf16(line);
        UCharIterator iter;
        uiter_setString(&iter, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()));
        std::uint32_t state[2] = {0, 0};
        std::uint8_t bytes[8] = {};
        UErrorCode err = U_ZERO_ERROR;
        ucol_nextSortKeyPart(coll_, &iter, state, bytes, sizeof bytes, &err);
        std::uint64_t prefix = 0;
        for (std::uint8_t b : bytes) prefix = prefix << 8 | b;
        return prefix;
    }

    // The whole sort key with its terminating zero, appended to `out`.
    void AppendKey(std::string_view line, std::string& out) {
        const std::u16string& u = Utf16(line);
        const std::size_t at = out.size();
        out.resize(at + 4 * u.size() + 16);
        for (;;) {
            int32_t n = ucol_getSortKey(coll_, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()),
                                        reinterpret_cast<std::uint8_t*>(out.data() + at),
                                        static_cast<int32_t>(out.size() - at));
            if (n <= 0) {  // no key to be had: the line sorts with the empty keys
                out.resize(at);
                out.push_back('\0');
                return;
            }
            if (static_cast<std::size_t>(n) <= out.size() - at) {
                out.resize(at + static_cast<std::size_t>(n));
                return;
            }
            out.resize(at + static_cast<std::size_t>(n));
        }
    }

private:
    static UCollator* Open(const char* locale) {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* coll = ucol_open(locale, &err);
        if (U_FAILURE(err)) return nullptr;
        ucol_setStrength(coll, UCOL_SECONDARY);
        return coll;
    }

    static bool IgnoresCase(const UCollator* coll) {
        const UChar lower[] = {u'a'};
        const UChar upper[] = {u'A'};
        return ucol_strcoll(coll, lower, 1, upper, 1) == UCOL_EQUAL;
    }

    const std::u16string& Utf16(std::string_view line) {
        // A converter failure still gives every line a key: its bytes, one unit each.
        if (!GbkToUtf16(line, buf_)) buf_.assign(line.begin(), line.end());
        return buf_;
    }

    UCollator* coll_ = nullptr;
    std::u16string buf_;
};

// Twelve bytes a line, which is most of the merge's memory beside the text itself.
struct LineRecord {
    std::uint32_t key_high;  // beginning of the collation key (Collation::Prefix)
    std::uint32_t key_low;
    std::uint32_t start;  // where the line begins in the text: a line read earlier starts earlier

    std::uint64_t key() const { return std::uint64_t{key_high} << 32 | key_low; }
};

struct KeyedLine {
    std::size_t key;   // offset of its whole collation key in the scratch buffer
    std::size_t fold;  // offset and size of its case-folded bytes in the other one
    std::size_t fold_size;
    std::uint32_t start;
};

// Keys hold no zero byte but their terminator, so a prefix ending in zero is the whole key.
bool PrefixIsWholeKey(const LineRecord& r) { return (r.key_low & 0xFF) == 0; }

// The text of every source, then its lines in merge order. Sources are kept in one buffer,
// which is then split in place: every line ends up followed by a single '\n', and a record
// per non-empty line points into it. The empty line is only noted, as it always comes first.
class MergeList {
public:
    void Reserve(std::size_t bytes) { text_.reserve(bytes); }

    ReadResult AddFile(const std::string& path) {
        const std::size_t before = text_.size();
        // Room for the break EndSource may add (none left once the text is at the limit).
        const std::size_t room = before + 1 < kMaxMergeText ? kMaxMergeText - before - 1 : 0;
        ReadResult r = AppendFileBytes(path, &text_, room);
        if (r) EndSource(before);
        return r;
    }

    void AddText(std::string_view text) {
        if (text_.size() + text.size() + 1 > kMaxMergeText) throw std::bad_alloc();
        const std::size_t before = text_.size();
        text_.append(text);
        EndSource(before);
    }

    void Build(const Watcher* watcher = nullptr) {
        records_.clear();
        records_.reserve(CountLines(text_));
        Split(watcher);
        SortAndDropRepeats();
        if (watcher) watcher->Look();
    }

    std::size_t size() const { return records_.size() + (has_empty_ ? 1 : 0); }

    template <typename Fn>
    void ForEach(Fn&& fn) const {
        if (has_empty_) fn(std::string_view());
        // Sorted lines lie all over the text: ask for the lines a little ahead.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (i + kAhead < records_.size()) __builtin_prefetch(text_.data() + records_[i + kAhead].start);
            fn(LineAt(records_[i].start));
        }
    }

private:
    // A last line without a break must not run into the next source's first line, and a
    // source's final lone CR must not pair with an LF that begins the next source.
    void EndSource(std::size_t before) {
        if (text_.size() > before && text_.back() != '\n') text_.push_back('\n');
    }

    static std::size_t CountLines(std::string_view text) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++n;
        return n;
    }

    // Every source ends in a break (EndSource), so the compacted text never outgrows the
    // original: each break of one or two bytes becomes one '\n'.
    void Split(const Watcher* watcher) {
        char* p = text_.data();
        const std::size_t n = text_.size();
        std::size_t r = 0;
        std::size_t w = 0;
        std::size_t lines = 0;
        while (r < n) {
            if (watcher && ++lines % kWatchEveryLines == 0) watcher->Lines(lines);
            std::size_t end = r;
            while (end < n && p[end] != '\r' && p[end] != '\n') ++end;
            const std::size_t len = end - r;
            const std::size_t next = end + (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n' ? 2 : 1);
            if (len == 0) {
                has_empty_ = true;
            } else {
                if (w != r) std::memmove(p + w, p + r, len);
                const std::uint64_t key = collation_.Prefix(std::string_view(p + w, len));
                records_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key),
                                    static_cast<std::uint32_t>(w)});
            }
            w += len;
            p[w++] = '\n';  // may overwrite the break just measured
            r = next;
        }
        text_.resize(w);
        if (watcher) watcher->Lines(lines);
    }

    std::string_view LineAt(std::uint32_t start) const {
        const char* line = text_.data() + start;
        return std::string_view(line, static_cast<const char*>(std::memchr(line, '\n', text_.size() - start)) - line);
    }

    void SortAndDropRepeats() {
        std::sort(records_.begin(), records_.end(), [](const LineRecord& a, const LineRecord& b) {
            return a.key() != b.key() ? a.key() < b.key() : a.start < b.start;
        });
        std::size_t out = 0;
        for (std::size_t i = 0; i < records_.size();) {
            std::size_t j = i + 1;
            while (j < records_.size() && records_[j].key() == records_[i].key()) ++j;
            if (j - i == 1) records_[out++] = records_[i];
            else out = ResolveRun(i, j, out);
            i = j;
        }
        records_.resize(out);
    }

    // Records [from, to) share their key's beginning: order them by the whole key, then by
    // the case-folded bytes (the collation calls lines equal that differ in more than case),
    // keep the first read of each group equal in both, and write them at `out` (never past `to`).
    std::size_t ResolveRun(std::size_t from, std::size_t to, std::size_t out) {
        // Most runs are one line read again and again: the first read stays, no key needed.
        const std::string_view first = LineAt(records_[from].start);
        std::size_t same = from + 1;
        while (same < to && LineAt(records_[same].start) == first) ++same;
        if (same == to) {
            records_[out++] = records_[from];
            return out;
        }
        run_.clear();
        run_keys_.clear();
        run_folds_.clear();
        const bool whole = PrefixIsWholeKey(records_[from]);
        for (std::size_t k = from; k < to; ++k) {
            const std::string_view line = LineAt(records_[k].start);
            KeyedLine keyed{run_keys_.size(), run_folds_.size(), 0, records_[k].start};
            if (!whole) collation_.AppendKey(line, run_keys_);
            else run_keys_.push_back('\0');
            AppendCaseFolded(line, run_folds_);
            keyed.fold_size = run_folds_.size() - keyed.fold;
            run_.push_back(keyed);
        }
        const char* keys = run_keys_.data();
        const std::string_view folds = run_folds_;
        auto fold = [folds](const KeyedLine& a) { return folds.substr(a.fold, a.fold_size); };
        auto order = [&](const KeyedLine& a, const KeyedLine& b) {
            if (int c = std::strcmp(keys + a.key, keys + b.key)) return c;
            return fold(a).compare(fold(b));
        };
        std::sort(run_.begin(), run_.end(), [&](const KeyedLine& a, const KeyedLine& b) {
            int c = order(a, b);
            return c != 0 ? c < 0 : a.start < b.start;
        });
        const LineRecord head = records_[from];
        for (std::size_t k = 0; k < run_.size(); ++k) {
            if (k > 0 && order(run_[k - 1], run_[k]) == 0) continue;
            LineRecord rec = head;
            rec.start = run_[k].start;
            records_[out++] = rec;
        }
        return out;
    }

    Collation collation_;
    std::string text_;
    std::vector<LineRecord> records_;
    bool has_empty_ = false;
    // Scratch of ResolveRun, kept to spare allocations.
    std::vector<KeyedLine> run_;
    std::string run_keys_;
    std::string run_folds_;
};

// The room the sources need, or nothing when they will not fit anyway.
std::size_t TotalSize(const std::vector<std::string>& paths) {
    std::size_t total = 0;
    struct stat st;
    for (const auto& path : paths)
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::size_t>(st.st_size) + 1;
    return total <= kMaxMergeText ? total : 0;
}

// Whether `source` is the file `target` names (through links and other names too).
bool SameFile(const std::string& source, const struct stat& target) {
    struct stat st;
    return ::stat(source.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
}

// Every source is read before the target is replaced, so a target that is also a source
// keeps that source's lines; the target is written beside and renamed over the old one.
MergeOutcome Merge(const std::vector<std::string>& sources, const std::string& target, WriteOptions options,
                   const Watcher& watcher) {
    MergeOutcome outcome;
    AtomicFileWriter writer(target, options);
    if (!writer.result()) {
        outcome.error = AppError(FileErrorOf(writer.result(), target));
        return outcome;
    }
    struct stat target_st {};
    const bool target_exists = ::stat(target.c_str(), &target_st) == 0;
    MergeList list;
    list.Reserve(TotalSize(sources));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        watcher.Look();
        ReadResult r = list.AddFile(sources[i]);
        if (r) continue;
        outcome.error = AppError(FileErrorOf(r, sources[i]));
        // The target's own lines were not read: writing now would lose them, so it stays as it is.
        for (std::size_t k = i; target_exists && k < sources.size(); ++k)
            if (SameFile(sources[k], target_st)) return outcome;
        // Else the sources before it are still merged and written.
        break;
    }
    list.Build(&watcher);
    std::size_t written = 0;
    list.ForEach([&](std::string_view line) {
        if (++written % kWatchEveryLines == 0) watcher.Look();
        writer.Write(line);
        writer.Write("\r\n");
    });
    watcher.Look();
    WriteResult w = writer.Commit();
    if (!w) {
        outcome.error = AppError(FileErrorOf(w, target));
        return outcome;
    }
    outcome.finished = true;
    outcome.count = list.size();
    return outcome;
}

}  // namespace

MergeOutcome MergeAddressFiles(const std::vector<std::string>& sources, const std::string& target, WriteOptions options,
                               const MergeWatch& watch) {
    if (sources.empty()) return {};
    try {
        return Merge(sources, target, options, Watcher(watch));
    } catch (const MergeCancelled&) {
        MergeOutcome outcome;
        outcome.cancelled = true;
        return outcome;
    } catch (const std::bad_alloc&) {
        MergeOutcome outcome;
        outcome.error = AppError(MergeOutOfMemoryText());
        return outcome;
    } catch (const AppError& e) {
        MergeOutcome outcome;
        outcome.error = e;
        return outcome;
    } catch (const std::exception& e) {
        MergeOutcome outcome;
        outcome.error = AppError(e.what());
        return outcome;
    }
}

std::optional<AppError> CheckMergeSources(const std::vector<std::string>& sources) {
    std::size_t total = 0;
    for (const std::string& source : sources) {
        std::size_t size = 0;
        const ReadResult r = CheckRegularFile(source, &size);
        if (!r) return AppError(FileErrorOf(r, source));
        total += size + 1;
        if (total > kMaxMergeText)
            return AppError(FileError{.path = source, .err = EFBIG, .refusal = FileRefusal::TooLarge});
    }
    return std::nullopt;
}

std::vector<std::string> SortedDistinctLines(const std::vector<std::string>& lines) {
    MergeList list;
    list.AddText(JoinCrLf(lines));
    list.Build();
    std::vector<std::string> out;
    out.reserve(list.size());
    list.ForEach([&](std::string_view line) { out.emplace_back(line); });
    return out;
}

}  // namespace veldrane
