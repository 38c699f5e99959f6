// The keyword-list builder's logic: the cross product of category and marker lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// Lines of a multi-line text box: an empty last line (text ending in a break) is not a line.
std::vector<std::string> TextBoxLines(std::string_view text);

// Category-major: every category line, one space, every marker line. Nothing trimmed or dropped.
std::vector<std::string> BuildKeywordLines(const std::vector<std::string>& categories,
                                           const std::vector<std::string>& markers);

// The generated box's text: every line followed by CR LF.
std::string BuildKeywordText(std::string_view category_text, std::string_view marker_text);

// The keyword list's text with `lines` appended, each on a line of its own; a list
// without a final line break gets one first. Nothing appended for no lines.
std::string AppendKeywordLines(std::string_view keyword_text, const std::vector<std::string>& lines);

}  // namespace veldrane
