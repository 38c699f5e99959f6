/*
 * Crosses two blocks of text line by line and joins lines back into CR LF text. The same joining
 * serves a freshly built list and one being extended.
 */
#include "tools/keyword_builder.h"

#include "platform/text.h"

namespace veldrane {

std::vector<std::string> TextBoxLines(std::string_view text) { return SplitTextLines(text); }

std::vector<std::string> BuildKeywordLines(const std::vector<std::string>& categories,
                                           const std::vector<std::string>& markers) {
    std::vector<std::string> lines;
    lines.reserve(categories.size() * markers.size());
    // Two categories and three markers give six lines, the first category's three before the
    // second's; if either list is empty, there are none.
    for (const auto& category : categories)
        for (const auto& marker : markers) lines.push_back(category + " " + marker);
    return lines;
}

std::string BuildKeywordText(std::string_view category_text, std::string_view marker_text) {
    return JoinCrLf(BuildKeywordLines(TextBoxLines(category_text), TextBoxLines(marker_text)));
}

std::string AppendKeywordLines(std::string_view keyword_text, const std::vector<std::string>& lines) {
    std::string text(keyword_text);
    if (lines.empty()) return text;
    // A lone CR or LF counts as a finished line too.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
    text += JoinCrLf(lines);
    return text;
}

}  // namespace veldrane
