#include "harvest/address_extractor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldrane {
namespace {

constexpr int kAttemptsPerLine = 10;
constexpr std::size_t kTailWindow = 255;  // bytes looked at after an "@"
constexpr std::size_t kMaxLocalPart = 255;
constexpr int kEdgeTrimPasses = 10;
constexpr unsigned char kFullWidthHash = 0xA3;  // "＃" is A3 A3
constexpr unsigned char kEllipsisLead = 0xA1;   // "…" is A1 AD
constexpr unsigned char kEllipsisTrail = 0xAD;

// The rules speak of the lower-cased line; harvesting reads the page's own bytes, so
// "A" to "Z" count as their lower-case letters here and are lowered only in an accepted address.
struct ByteTables {
    std::array<bool, 256> allowed{};  // a-z A-Z 0-9 - _ & .
    std::array<bool, 256> edge{};     // - _ & .
};

constexpr ByteTables MakeTables() {
    ByteTables t;
    for (int c = 'a'; c <= 'z'; ++c) t.allowed[c] = t.allowed[c - 'a' + 'A'] = true;
    for (int c = '0'; c <= '9'; ++c) t.allowed[c] = true;
    for (unsigned char c : {'-', '_', '&', '.'}) t.allowed[c] = t.edge[c] = true;
    return t;
}
constexpr ByteTables kTables = MakeTables();

// U = "unsigned": the byte as 0..255, for table look-ups and range tests.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsAllowed(char c) { return kTables.allowed[U(c)]; }
inline bool IsEdge(char c) { return kTables.edge[U(c)]; }
inline bool IsLeadByte(char c) { return U(c) >= 0x81 && U(c) <= 0xFE; }
inline bool IsAtSign(char c) { return c == '@' || c == '#'; }
inline char Lower(char c) { return static_cast<unsigned>(U(c) - 'A') < 26u ? static_cast<char>(c + ('a' - 'A')) : c; }

// The first "@", "#" or A3 A3 pair at or after `i`, or `n`. Most of a page has none, so this
// is the loop that sets the speed.
std::size_t NextCandidate(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi8('@');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i a3 = _mm_set1_epi8(static_cast<char>(kFullWidthHash));
    const auto marks = [&](std::size_t j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 1));
        const __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, at), _mm_cmpeq_epi8(v, hash));
        return _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(v, a3), _mm_cmpeq_epi8(next, a3)));
    };
    for (; i + 33 <= n; i += 32) {
        const __m128i lo = marks(i);
        const __m128i hi = marks(i + 16);
        if (_mm_movemask_epi8(_mm_or_si128(lo, hi)) == 0) continue;
        const unsigned bits =
            static_cast<unsigned>(_mm_movemask_epi8(lo)) | (static_cast<unsigned>(_mm_movemask_epi8(hi)) << 16);
        return i + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    for (; i + 17 <= n; i += 16)
        if (const int bits = _mm_movemask_epi8(marks(i)); bits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(bits));
#endif
    for (; i < n; ++i)
        if (IsAtSign(p[i]) || (U(p[i]) == kFullWidthHash && i + 1 < n && U(p[i + 1]) == kFullWidthHash)) return i;
    return n;
}

// The first byte `x` or `y` at or after `i`, or `n`.
std::size_t NextOf(const char* p, std::size_t i, std::size_t n, char x, char y) {
#if defined(__SSE2__)
    const __m128i vx = _mm_set1_epi8(x);
    const __m128i vy = _mm_set1_epi8(y);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, vx), _mm_cmpeq_epi8(v, vy))); bits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(bits));
    }
#endif
    while (i < n && p[i] != x && p[i] != y) ++i;
    return i;
}

inline std::size_t NextBreak(const char* p, std::size_t i, std::size_t n) { return NextOf(p, i, n, '\r', '\n'); }
// Where the next attempt of a line starts.
inline std::size_t NextAtSign(const char* p, std::size_t i, std::size_t n) { return NextOf(p, i, n, '@', '#'); }

// Start of the line holding `c`, looking back no further than `floor`: just after the last
// CR or LF in [floor, c), or `floor` when there is none.
std::size_t LineStart(const char* p, std::size_t floor, std::size_t c) {
    const void* lf = memrchr(p + floor, '\n', c - floor);
    const std::size_t after_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1 : floor;
    const void* cr = memrchr(p + after_lf, '\r', c - after_lf);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1 : after_lf;
}

// Whether a character starts at `pos`, as for the A3 A3 pair of a whole "＃". `known` is a
// character start at or before `pos`. A byte that cannot lead ends a character, whatever its
// part in it, so a character starts at `pos` when the run of lead-range bytes before it has
// even length.
bool IsCharacterStart(const char* p, std::size_t known, std::size_t pos) {
    std::size_t k = pos;
    while (k > known && IsLeadByte(p[k - 1])) --k;
    return (pos - k) % 2 == 0;
}
inline bool IsWholeFullWidthHash(const char* p, std::size_t known, std::size_t pos) {
    return IsCharacterStart(p, known, pos);
}

// Whether `text`, which starts at a character start, ends with a whole "…" (A1 AD).
bool EndsWithWholeEllipsis(std::string_view text) {
    const std::size_t n = text.size();
    return n >= 2 && U(text[n - 2]) == kEllipsisLead && U(text[n - 1]) == kEllipsisTrail &&
           IsCharacterStart(text.data(), 0, n - 2);
}

// Whether the edge trim that made `trimmed` out of `run` took two or more dots from the run's
// start, or, when the run ends at the "@", from its end.
bool TrimTookAnEllipsis(std::string_view run, std::string_view trimmed, bool ends_at_mark) {
    const auto dots = [](std::string_view s) { return std::count(s.begin(), s.end(), '.'); };
    const std::size_t front = static_cast<std::size_t>(trimmed.data() - run.data());
    if (dots(run.substr(0, front)) >= 2) return true;
    return ends_at_mark && dots(run.substr(front + trimmed.size())) >= 2;
}

// The first mark of a line as the rules see it: "@", "#" or a whole "＃"; npos without one.
std::size_t FirstMark(std::string_view line) {
    const char* p = line.data();
    std::size_t known = 0;  // a character starts here
    for (std::size_t c = NextCandidate(p, 0, line.size()); c < line.size(); c = NextCandidate(p, c + 1, line.size())) {
        if (IsAtSign(p[c]) || IsWholeFullWidthHash(p, known, c)) return c;
        known = c + 1;  // `c` is a trail byte
    }
    return std::string_view::npos;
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
        if (domain[i] == '.' && Lower(domain[i + 1]) == 'h' && Lower(domain[i + 2]) == 't' &&
            Lower(domain[i + 3]) == 'm')
            return false;
    return true;
}

// The attempts of one line. Without a "＃" near the first "@", they read the line's own bytes;
// otherwise a working copy of the reachable part, where each "＃" has become one "@".
class Harvester {
public:
    // `mark` is the line's first mark; it is not the line's first byte.
    template <typename Emit>
    void Harvest(std::string_view line, std::size_t mark, Emit&& emit) {
        const bool wide = U(line[mark]) == kFullWidthHash;
        if (!wide && line.substr(mark + 1, kTailWindow + 1).find("\xA3\xA3") == std::string_view::npos) {
            Attempts(line.substr(0, mark + 1 + kTailWindow), mark, emit);
            return;
        }
        const std::size_t at = BuildWorkingText(line, mark);
        Attempts(working_, at, emit);
    }

private:
    // `w` holds the text from the line's start (or the local part's run) to the window's end;
    // its first "@" is at `at`, which is not 0. `w` starts at a character start, and so does
    // every later remainder, since it follows an ASCII byte.
    template <typename Emit>
    void Attempts(std::string_view w, std::size_t at, Emit& emit) {
        for (int attempt = 0; attempt < kAttemptsPerLine; ++attempt) {
            if (attempt > 0) {
                at = NextAtSign(w.data(), 0, w.size());
                if (at == w.size() || at == 0) return;  // stays so for the rest
            }
            const std::string_view tail = w.substr(at + 1, kTailWindow);

            std::size_t start = at;
            while (start > 0 && IsAllowed(w[start - 1])) --start;
            const std::string_view run = w.substr(start, std::min(at - start, kMaxLocalPart));
            std::string_view local = EdgeTrim(run);
            // Rare: most local parts need no trim and follow no "…".
            bool cut = local.size() != run.size() && TrimTookAnEllipsis(run, local, at - start <= kMaxLocalPart);
            if (!cut && start >= 2 && U(w[start - 1]) == kEllipsisTrail)
                cut = EndsWithWholeEllipsis(w.substr(0, start));

            std::size_t end = 0;
            while (end < tail.size() && IsAllowed(tail[end])) ++end;
            std::string_view domain = EdgeTrim(tail.substr(0, end));
            w = tail.substr(end);

            if (const std::size_t dd = FindDoubleDot(local); dd != std::string_view::npos) local.remove_prefix(dd + 2);
            if (const std::size_t dd = FindDoubleDot(domain); dd != std::string_view::npos)
                domain = domain.substr(0, dd);

            if (local.empty() || !AcceptableDomain(domain)) continue;
            address_.resize(local.size() + 1 + domain.size());
            char* out = address_.data();
            for (char c : local) *out++ = Lower(c);
            *out++ = '@';
            for (char c : domain) *out++ = Lower(c);
            emit(std::string_view(address_), AddressEvidence{cut});
        }
    }

    // The part of the working text the attempts can reach: the local part's run before the
    // first "@", and the window after it. The byte before the run is kept so that the "@" is
    // not taken for the line's first byte; both bytes of a "…" there, so that it can be seen.
    // Returns where the "@" is.
    std::size_t BuildWorkingText(std::string_view line, std::size_t mark) {
        std::size_t run = mark;
        while (run > 0 && IsAllowed(line[run - 1])) --run;
        working_.clear();
        if (EndsWithWholeEllipsis(line.substr(0, run))) working_.append(line.substr(run - 2, 2));
        else if (run > 0) working_.push_back(line[run - 1]);
        working_.append(line.substr(run, mark - run));
        const std::size_t at = working_.size();
        working_.push_back('@');
        // `rest` starts at a character boundary, since the mark before it was a whole character.
        const std::string_view rest = line.substr(mark + (U(line[mark]) == kFullWidthHash ? 2 : 1));
        const std::size_t end = working_.size() + kTailWindow;
        for (std::size_t i = 0; i < rest.size() && working_.size() < end;) {
            const char c = rest[i];
            if (IsLeadByte(c) && i + 1 < rest.size()) {
                if (U(c) == kFullWidthHash && U(rest[i + 1]) == kFullWidthHash) {
                    working_.push_back('@');
                } else {
                    working_.push_back(c);
                    working_.push_back(rest[i + 1]);
                }
                i += 2;
            } else {
                working_.push_back(c == '#' ? '@' : c);
                ++i;
            }
        }
        return at;
    }

    std::string working_;
    std::string address_;
};

// Calls on_line(line_start, line, mark) for every line of the page whose first mark (within
// the cut) is not its first byte. Line bounds are looked for only around a candidate byte;
// every byte is looked at a bounded number of times, whatever the line lengths.
template <typename OnLine>
void ForEachMarkedLine(std::string_view text, OnLine&& on_line) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t pos = 0;                            // the search goes on here
    std::size_t line = 0;                           // start of the line holding `pos`; no break lies in [line, pos)
    std::size_t known = 0;                          // a character starts here, in that line
    const auto next_line = [&](std::size_t from) {  // past the break at or after `from`
        const std::size_t e = NextBreak(p, from, n);
        pos = e + (e < n && p[e] == '\r' && e + 1 < n && p[e + 1] == '\n' ? 2 : 1);
        line = known = pos;
        return e;
    };
    while (pos < n) {
        const std::size_t c = NextCandidate(p, pos, n);
        if (c >= n) return;
        const std::size_t floor = std::max(pos, c > kPageLineCut ? c - kPageLineCut : 0);
        const std::size_t k = LineStart(p, floor, c);
        if (k > floor) {
            line = known = k;  // a new line
        } else if (floor > pos) {
            next_line(c);  // the line began more than a cut before `c`
            continue;
        }
        const bool at_sign = IsAtSign(p[c]);
        if (c - line + (at_sign ? 0 : 1) >= kPageLineCut) {
            next_line(c);  // beyond the line's cut
            continue;
        }
        if (!at_sign && !IsWholeFullWidthHash(p, known, c)) {
            pos = known = c + 1;  // `c` is a trail byte
            continue;
        }
        if (c == line) {
            next_line(c);  // a line that begins with its mark yields nothing
            continue;
        }
        const std::size_t start = line;
        const std::size_t end = next_line(c + 1);
        on_line(start, std::string_view(p + start, std::min(end, start + kPageLineCut) - start), c - start);
    }
}

}  // namespace

void ExtractAddresses(PageLines page, AddressSink& sink) {
    Harvester harvester;
    ForEachMarkedLine(page, [&](std::size_t, std::string_view line, std::size_t mark) {
        harvester.Harvest(line, mark, [&](std::string_view address, AddressEvidence evidence) {
            sink.AddFoundAddressWithEvidence(address, evidence);
        });
    });
}

void ExtractAddresses(PageLines page, LineAddressSink& sink, std::size_t first_line_number) {
    Harvester harvester;
    std::size_t counted = 0;  // breaks before `counted` are in `number`
    std::size_t number = first_line_number;
    ForEachMarkedLine(page, [&](std::size_t start, std::string_view line, std::size_t mark) {
        number += CountLineBreaks(page.substr(counted, start - counted));
        counted = start;
        harvester.Harvest(line, mark, [&](std::string_view address, AddressEvidence evidence) {
            sink.AddFoundAddressWithEvidence(address, number, evidence);
        });
    });
}

void ExtractAddressesFromLine(std::string_view line, AddressSink& sink) {
    const std::size_t mark = FirstMark(line);
    if (mark == std::string_view::npos || mark == 0) return;
    Harvester().Harvest(line, mark, [&](std::string_view address, AddressEvidence evidence) {
        sink.AddFoundAddressWithEvidence(address, evidence);
    });
}

std::size_t CountLineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        count += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return count;
}

}  // namespace veldrane
