// The extraction rules read literally, on whole strings, step by step and with no shortcuts:
// the yardstick for the extractor's fast paths (the one-buffer scan, skipping lines, reading
// the page's own bytes). Used by the extractor tests and the extractor fuzz target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace model {

inline bool Allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '&' || c == '.';
}

inline bool Edge(char c) { return c == '-' || c == '_' || c == '&' || c == '.'; }

inline std::string EdgeTrim(std::string s) {
    for (int pass = 0; pass < 10; ++pass) {
        if (!s.empty() && Edge(s.front())) s.erase(0, 1);
        if (!s.empty() && Edge(s.back())) s.pop_back();
    }
    return s;
}

// The edge trim, counting the dots it takes from each end.
inline std::string EdgeTrim(std::string s, int* front_dots, int* back_dots) {
    *front_dots = *back_dots = 0;
    for (int pass = 0; pass < 10; ++pass) {
        if (!s.empty() && Edge(s.front())) {
            *front_dots += s.front() == '.';
            s.erase(0, 1);
        }
        if (!s.empty() && Edge(s.back())) {
            *back_dots += s.back() == '.';
            s.pop_back();
        }
    }
    return s;
}

// An accepted address and whether its local part was cut at an ellipsis.
struct Address {
    std::string address;
    bool cut = false;
    bool operator==(const Address&) const = default;
};

// The addresses of one line, with the ellipsis evidence.
inline std::vector<Address> ExtractLineWithEvidence(std::string_view line) {
    std::string lowered;  // lower-cased, every "#" an "@"
    for (char c : line) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : (c == '#' ? '@' : c);
    std::string w;                  // every whole "＃" (A3 A3) an "@"
    std::vector<bool> starts_char;  // per byte of w: a character starts there
    for (std::size_t i = 0; i < lowered.size();) {
        const auto c = static_cast<unsigned char>(lowered[i]);
        starts_char.push_back(true);
        if (c >= 0x81 && c <= 0xFE && i + 1 < lowered.size()) {
            if (lowered.compare(i, 2, "\xA3\xA3") == 0) {
                w += '@';
            } else {
                w += lowered.substr(i, 2);
                starts_char.push_back(false);
            }
            i += 2;
        } else {
            w += lowered[i++];
        }
    }
    // W of the rules is w[from, to): each attempt makes it the rest of its tail.
    std::size_t from = 0, to = w.size();
    std::vector<Address> out;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::size_t p = w.find('@', from);
        if (p >= to || p == from) continue;
        const std::string head = w.substr(from, p - from);
        const std::string tail = w.substr(p + 1, std::min<std::size_t>(255, to - p - 1));
        std::size_t s = head.size();
        while (s > 0 && Allowed(head[s - 1])) --s;
        const std::string run = head.substr(s);
        int front_dots = 0, back_dots = 0;
        std::string local = EdgeTrim(run.substr(0, 255), &front_dots, &back_dots);
        std::size_t e = 0;
        while (e < tail.size() && Allowed(tail[e])) ++e;
        std::string domain = EdgeTrim(tail.substr(0, e));
        to = p + 1 + tail.size();
        from = p + 1 + e;
        if (const auto d = local.find(".."); d != std::string::npos) local = local.substr(d + 2);
        if (const auto d = domain.find(".."); d != std::string::npos) domain = domain.substr(0, d);
        const auto dot = domain.find('.');
        if (local.empty() || domain.size() < 5 || domain.size() > 39 || dot == std::string::npos || dot < 2 ||
            domain.find(".htm") != std::string::npos)
            continue;
        // The run's first byte in w; the page's bytes before it are w's, the line's start aside.
        const std::size_t run_start = p - run.size();
        const bool after_ellipsis =
            run_start >= 2 && w.compare(run_start - 2, 2, "\xA1\xAD") == 0 && starts_char[run_start - 2];
        const bool cut = front_dots >= 2 || (run.size() <= 255 && back_dots >= 2) || after_ellipsis;
        out.push_back({local + "@" + domain, cut});
    }
    return out;
}

// The addresses of one line.
inline std::vector<std::string> ExtractLine(std::string_view line) {
    std::vector<std::string> out;
    for (Address& a : ExtractLineWithEvidence(line)) out.push_back(std::move(a.address));
    return out;
}

// The lines of a page as the page text holder gives them: breaks at CR LF, lone CR or lone
// LF; no empty line after the last break; each line cut to its first 4096 bytes.
inline std::vector<std::string> PageLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
            lines.push_back(line.substr(0, 4096));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line.substr(0, 4096));
    return lines;
}

struct Found {
    std::string address;
    std::size_t line_number;  // from 1
    bool cut = false;
    bool operator==(const Found&) const = default;
};

// The addresses of a page, line by line, with the number of the line each came from.
inline std::vector<Found> ExtractPage(std::string_view text) {
    std::vector<Found> out;
    const std::vector<std::string> lines = PageLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (Address& a : ExtractLineWithEvidence(lines[i])) out.push_back({std::move(a.address), i + 1, a.cut});
    return out;
}

}  // namespace model
