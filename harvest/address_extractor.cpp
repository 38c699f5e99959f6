#include "harvest/address_extractor.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    std::array<char, 256> working{};  // A-Z lower-cased, "#" -> "@"
};

constexpr ByteTables MakeTables() {
    ByteTables t;
    for (int c = 0; c < 256; ++c) t.working[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t.working[c] = static_cast<char>(c - 'A' + 'a');
    t.working['#'] = '@';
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

// True when the line holds an "@", a "#" or an A3 A3 byte pair. A line without any of
// them can give no address, and most lines of a result page are such lines.
bool MayHoldAddress(std::string_view line) {
    const char* p = line.data();
    const std::size_t n = line.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 17) {
        const __m128i at = _mm_set1_epi8('@');
        const __m128i hash = _mm_set1_epi8('#');
        const __m128i a3 = _mm_set1_epi8(static_cast<char>(kFullWidthHash));
        auto hit = [&](std::size_t j) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 1));
            __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, at), _mm_cmpeq_epi8(v, hash));
            m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(v, a3), _mm_cmpeq_epi8(next, a3)));
            return _mm_movemask_epi8(m) != 0;
        };
        for (; i + 17 <= n; i += 16)
            if (hit(i)) return true;
        // One overlapping block covers the rest up to the last pair; the last byte alone follows.
        if (i + 1 < n && hit(n - 17)) return true;
        i = n - 1;
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '@' || c == '#') return true;
        if (U(c) == kFullWidthHash && i + 1 < n && U(p[i + 1]) == kFullWidthHash) return true;
    }
    return false;
}

bool HasFullWidthHashPair(std::string_view line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (U(line[i]) == kFullWidthHash && U(line[i + 1]) == kFullWidthHash) return true;
    return false;
}

// The working text: lower-cased, "#" and then the whole character "＃" replaced by "@".
// Only the first `limit` bytes of it are built.
void BuildWorkingText(std::string_view line, std::size_t limit, std::string& w) {
    w.clear();
    if (!HasFullWidthHashPair(line)) {
        const std::size_t n = std::min(line.size(), limit);
        w.resize(n);
        for (std::size_t i = 0; i < n; ++i) w[i] = kTables.working[U(line[i])];
        return;
    }
    // Walk whole characters, so that a trail byte A3 and the next lead byte A3 stay.
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n && w.size() < limit) {
        const char c = line[i];
        if (IsLeadByte(c) && i + 1 < n) {
            if (U(c) == kFullWidthHash && U(line[i + 1]) == kFullWidthHash) {
                w.push_back('@');
            } else {
                w.push_back(c);
                w.push_back(kTables.working[U(line[i + 1])]);
            }
            i += 2;
        } else {
            w.push_back(kTables.working[U(c)]);
            ++i;
        }
    }
}

// Up to ten passes, each dropping a leading and then a trailing edge byte.
std::string_view EdgeTrim(std::string_view s) {
    for (int pass = 0; pass < kEdgeTrimPasses; ++pass) {
        if (!s.empty() && IsEdge(s.front())) s.remove_prefix(1);
        if (!s.empty() && IsEdge(s.back())) s.remove_suffix(1);
    }
    return s;
}

bool AcceptableDomain(std::string_view domain) {
    if (domain.size() < 5 || domain.size() > 39) return false;
    const std::size_t firstDot = domain.find('.');
    if (firstDot == std::string_view::npos || firstDot < 2) return false;
    return domain.find(".htm") == std::string_view::npos;
}

class LineScanner {
public:
    void Scan(std::string_view line, AddressSink& sink) {
        if (!MayHoldAddress(line)) return;
        // Nothing beyond the tail window of the first "@" is ever looked at. "#" and "@"
        // keep their place in the working text, so the first of them bounds what to build;
        // an earlier "＃" can only shorten the text before it.
        const std::size_t firstMark = std::min(line.find('@'), line.find('#'));
        const std::size_t limit =
            firstMark == std::string_view::npos ? line.size() : firstMark + 1 + kTailWindow;
        BuildWorkingText(line, limit, working_);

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

            if (const std::size_t dd = local.find(".."); dd != std::string_view::npos)
                local.remove_prefix(dd + 2);
            if (const std::size_t dd = domain.find(".."); dd != std::string_view::npos)
                domain = domain.substr(0, dd);

            if (local.empty() || !AcceptableDomain(domain)) continue;
            address_.assign(local);
            address_.push_back('@');
            address_.append(domain);
            sink.AddFoundAddress(address_);
        }
    }

private:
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
