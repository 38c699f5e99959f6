#include "harvest/address_extractor.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELDRANE_AVX2_SCAN 1
#endif

namespace veldrane {
namespace {

constexpr int kAttemptsPerLine = 10;
constexpr std::size_t kTailWindow = 255;   // bytes looked at after an "@"
constexpr std::size_t kMaxLocalPart = 255;
constexpr int kEdgeTrimPasses = 10;
constexpr unsigned char kFullWidthHash = 0xA3;  // "＃" is A3 A3

struct ByteTables {
    std::array<bool, 256> allowed{};  // a-z 0-9 - _ & .
    std::array<bool, 256> edge{};     // - _ & .
};

constexpr ByteTables MakeTables() {
    ByteTables t;
    for (int c = 'a'; c <= 'z'; ++c) t.allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c) t.allowed[c] = true;
    for (unsigned char c : {'-', '_', '&', '.'}) t.allowed[c] = t.edge[c] = true;
    return t;
}
constexpr ByteTables kTables = MakeTables();

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsAllowed(char c) { return kTables.allowed[U(c)]; }
inline bool IsEdge(char c) { return kTables.edge[U(c)]; }
inline bool IsLeadByte(char c) { return U(c) >= 0x81 && U(c) <= 0xFE; }

// Finds where the working text of a line gets its first "@": an "@" or "#" byte, or a whole
// "＃" character. Most lines of a result page have none and are passed over here.
class MarkFinder {
public:
    explicit MarkFinder(std::string_view line) : line_(line) {}

    std::size_t First() {
        const char* p = line_.data();
        const std::size_t n = line_.size();
        std::size_t i = 0;
#if defined(VELDRANE_AVX2_SCAN)
        if (kHasAvx2 && n >= 33) {
            if (const std::size_t at = ScanWide(); at != std::string_view::npos) return at;
            i = n - 1;
        }
#endif
#if defined(__SSE2__)
        if (n - i >= 17) {
            for (; i + 17 <= n; i += 16)
                if (const std::size_t at = ScanBlock(i); at != std::string_view::npos) return at;
            // One overlapping block covers the rest up to the last pair; the last byte follows.
            if (i + 1 < n)
                if (const std::size_t at = ScanBlock(n - 17); at != std::string_view::npos) return at;
            i = n - 1;
        }
#endif
        for (; i < n; ++i) {
            const bool candidate = p[i] == '@' || p[i] == '#' ||
                                   (U(p[i]) == kFullWidthHash && i + 1 < n && U(p[i + 1]) == kFullWidthHash);
            if (candidate && IsMark(i)) return i;
        }
        return std::string_view::npos;
    }

private:
#if defined(VELDRANE_AVX2_SCAN)
    // ScanBlock's test 32 bytes at a time, on processors with AVX2: most lines hold no mark,
    // so the whole line is scanned. Covers all but the last byte of a line of 33 bytes or more.
    __attribute__((target("avx2"))) std::size_t ScanWide() {
        const std::size_t n = line_.size();
        std::size_t i = 0;
        for (; i + 33 <= n; i += 32)
            if (const std::size_t at = ScanWideBlock(i); at != std::string_view::npos) return at;
        return i + 1 < n ? ScanWideBlock(n - 33) : std::string_view::npos;
    }

    __attribute__((target("avx2"), always_inline)) std::size_t ScanWideBlock(std::size_t j) {
        const char* p = line_.data() + j;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i a3 = _mm256_set1_epi8(static_cast<char>(kFullWidthHash));
        __m256i m = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('@')),
                                    _mm256_cmpeq_epi8(v, _mm256_set1_epi8('#')));
        m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(v, a3), _mm256_cmpeq_epi8(next, a3)));
        for (unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(m)); bits != 0; bits &= bits - 1) {
            const std::size_t at = j + static_cast<std::size_t>(__builtin_ctz(bits));
            if (IsMark(at)) return at;
        }
        return std::string_view::npos;
    }
    static inline const bool kHasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
#endif
#if defined(__SSE2__)
    std::size_t ScanBlock(std::size_t j) {
        const auto* p = reinterpret_cast<const __m128i*>(line_.data() + j);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_.data() + j + 1));
        const __m128i a3 = _mm_set1_epi8(static_cast<char>(kFullWidthHash));
        __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')), _mm_cmpeq_epi8(v, _mm_set1_epi8('#')));
        m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(v, a3), _mm_cmpeq_epi8(next, a3)));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m)); bits != 0; bits &= bits - 1) {
            const std::size_t at = j + static_cast<std::size_t>(__builtin_ctz(bits));
            if (IsMark(at)) return at;
        }
        return std::string_view::npos;
    }
#endif

    // `pos` holds "@", "#" or the bytes A3 A3; the pair counts only as a whole character.
    bool IsMark(std::size_t pos) {
        if (line_[pos] == '@' || line_[pos] == '#') return true;
        if (pos < known_start_) return false;  // judged already
        // A byte that cannot lead ends a character, whatever its part in it, so a character
        // starts at `pos` when the run of lead-range bytes before it has even length.
        std::size_t k = pos;
        while (k > known_start_ && IsLeadByte(line_[k - 1])) --k;
        if ((pos - k) % 2 == 0) return true;
        known_start_ = pos + 1;  // `pos` is a trail byte
        return false;
    }

    std::string_view line_;
    std::size_t known_start_ = 0;  // a character starts here
};

inline char WorkingByte(char c) {
    const unsigned char u = U(c);
    if (static_cast<unsigned>(u - 'A') < 26u) return static_cast<char>(u + ('a' - 'A'));
    return c == '#' ? '@' : c;
}

void AppendWorking(std::string_view raw, std::string& w) {
    const std::size_t at = w.size();
    w.resize(at + raw.size());
    char* out = w.data() + at;
    const char* in = raw.data();
    for (std::size_t i = 0; i < raw.size(); ++i) out[i] = WorkingByte(in[i]);
}

// The working text after the first "@", as far as the window reaches. `rest` starts at a
// character boundary, since the "@" before it was a whole character.
void AppendWorkingTail(std::string_view rest, std::string& w) {
    // Without a pair starting in the window, no "＃" shortens it.
    if (rest.substr(0, kTailWindow + 1).find("\xA3\xA3") == std::string_view::npos) {
        AppendWorking(rest.substr(0, kTailWindow), w);
        return;
    }
    const std::size_t end = w.size() + kTailWindow;
    std::size_t i = 0;
    while (i < rest.size() && w.size() < end) {
        const char c = rest[i];
        if (IsLeadByte(c) && i + 1 < rest.size()) {
            if (U(c) == kFullWidthHash && U(rest[i + 1]) == kFullWidthHash) {
                w.push_back('@');
            } else {
                w.push_back(c);
                w.push_back(WorkingByte(rest[i + 1]));
            }
            i += 2;
        } else {
            w.push_back(WorkingByte(c));
            ++i;
        }
    }
}

// Up to ten passes, each dropping a leading and then a trailing edge byte.
std::string_view EdgeTrim(std::string_view s) {
    for (int pass = 0; pass < kEdgeTrimPasses; ++pass) {
        const std::size_t before = s.size();
        if (!s.empty() && IsEdge(s.front())) s.remove_prefix(1);
        if (!s.empty() && IsEdge(s.back())) s.remove_suffix(1);
        if (s.size() == before) break;  // the next passes would find the same ends
    }
    return s;
}

// Local parts and domains are short: plain loops beat library searches here.
std::size_t FindDoubleDot(std::string_view s) {
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] == '.' && s[i - 1] == '.') return i - 1;
    return std::string_view::npos;
}

bool AcceptableDomain(std::string_view domain) {
    if (domain.size() < 5 || domain.size() > 39) return false;
    std::size_t firstDot = 0;
    while (firstDot < domain.size() && domain[firstDot] != '.') ++firstDot;
    if (firstDot == domain.size() || firstDot < 2) return false;
    for (std::size_t i = firstDot; i + 4 <= domain.size(); ++i)
        if (domain[i] == '.' && domain[i + 1] == 'h' && domain[i + 2] == 't' && domain[i + 3] == 'm') return false;
    return true;
}

class LineScanner {
public:
    // Most lines have no mark: this part stays small enough to inline into the line loop.
    void Scan(std::string_view line, AddressSink& sink) {
        const std::size_t mark = MarkFinder(line).First();
        if (mark != std::string_view::npos && mark != 0) Harvest(line, mark, sink);
    }

private:
    [[gnu::noinline]] void Harvest(std::string_view line, std::size_t mark, AddressSink& sink) {
        BuildWorkingText(line, mark);

        std::string_view w = working_;
        for (int attempt = 0; attempt < kAttemptsPerLine; ++attempt) {
            const std::size_t at = w.find('@');
            if (at == std::string_view::npos || at == 0) return;  // stays so for the rest
            const std::string_view head = w.substr(0, at);
            const std::string_view tail = w.substr(at + 1, kTailWindow);

            std::size_t start = head.size();
            while (start > 0 && IsAllowed(head[start - 1])) --start;
            std::string_view local = EdgeTrim(head.substr(start, kMaxLocalPart));

            std::size_t end = 0;
            while (end < tail.size() && IsAllowed(tail[end])) ++end;
            std::string_view domain = EdgeTrim(tail.substr(0, end));
            w = tail.substr(end);

            if (const std::size_t dd = FindDoubleDot(local); dd != std::string_view::npos)
                local.remove_prefix(dd + 2);
            if (const std::size_t dd = FindDoubleDot(domain); dd != std::string_view::npos)
                domain = domain.substr(0, dd);

            if (local.empty() || !AcceptableDomain(domain)) continue;
            address_.assign(local);
            address_.push_back('@');
            address_.append(domain);
            sink.AddFoundAddress(address_);
        }
    }

    // Only the part of the working text that the attempts can reach: the local part's run
    // before the first "@", and the window after it. The byte before the run is kept so that
    // the "@" is not taken for the line's first byte.
    void BuildWorkingText(std::string_view line, std::size_t mark) {
        std::size_t run = mark;
        while (run > 0 && IsAllowed(WorkingByte(line[run - 1]))) --run;
        working_.clear();
        if (run > 0) working_.push_back(line[run - 1]);
        AppendWorking(line.substr(run, mark - run), working_);
        working_.push_back('@');
        AppendWorkingTail(line.substr(mark + (U(line[mark]) == kFullWidthHash ? 2 : 1)), working_);
    }

    std::string working_;
    std::string address_;
};

}  // namespace

void ExtractAddresses(const PageLines& lines, AddressSink& sink) {
    LineScanner scanner;
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) scanner.Scan(lines[i], sink);
}

void ExtractAddressesFromLine(std::string_view line, AddressSink& sink) {
    LineScanner scanner;
    scanner.Scan(line, sink);
}

}  // namespace veldrane
