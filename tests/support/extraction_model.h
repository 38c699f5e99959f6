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

inline std::string EdgeTrim(std::string s) {
    auto edge = [](char c) { return c == '-' || c == '_' || c == '&' || c == '.'; };
    for (int pass = 0; pass < 10; ++pass) {
        if (!s.empty() && edge(s.front())) s.erase(0, 1);
        if (!s.empty() && edge(s.back())) s.pop_back();
    }
    return s;
}

// The addresses of one line.
inline std::vector<std::string> ExtractLine(std::string_view line) {
    std::string lowered;  // lower-cased, every "#" an "@"
    for (char c : line) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : (c == '#' ? '@' : c);
    std::string w;  // every whole "＃" (A3 A3) an "@"
    for (std::size_t i = 0; i < lowered.size();) {
        const auto c = static_cast<unsigned char>(lowered[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < lowered.size()) {
            if (lowered.compare(i, 2, "\xA3\xA3") == 0) w += '@';
            else w += lowered.substr(i, 2);
            i += 2;
        } else {
            w += lowered[i++];
        }
    }
    std::vector<std::string> out;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::size_t p = w.find('@');
        if (p == std::string::npos || p == 0) continue;
        const std::string head = w.substr(0, p);
        const std::string tail = w.substr(p + 1, 255);
        std::size_t s = head.size();
        while (s > 0 && Allowed(head[s - 1])) --s;
        std::string local = EdgeTrim(head.substr(s).substr(0, 255));
        std::size_t e = 0;
        while (e < tail.size() && Allowed(tail[e])) ++e;
        std::string domain = EdgeTrim(tail.substr(0, e));
        w = tail.substr(e);
        if (const auto d = local.find(".."); d != std::string::npos) local = local.substr(d + 2);
        if (const auto d = domain.find(".."); d != std::string::npos) domain = domain.substr(0, d);
        const auto dot = domain.find('.');
        if (local.empty() || domain.size() < 5 || domain.size() > 39 || dot == std::string::npos || dot < 2 ||
            domain.find(".htm") != std::string::npos)
            continue;
        out.push_back(local + "@" + domain);
    }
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
    bool operator==(const Found&) const = default;
};

// The addresses of a page, line by line, with the number of the line each came from.
inline std::vector<Found> ExtractPage(std::string_view text) {
    std::vector<Found> out;
    const std::vector<std::string> lines = PageLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::string& a : ExtractLine(lines[i])) out.push_back({std::move(a), i + 1});
    return out;
}

}  // namespace model
