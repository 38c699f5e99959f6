/*
 * Works out file name extensions by plain string inspection, without touching the disk.
 */
#include "platform/file_dialogs.h"

namespace veldrane {

std::string WithDefaultExtension(const std::string& path, const std::string& default_ext) {
    if (default_ext.empty()) return path;
    const auto slash = path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // Only the last path component counts: "/a.b/c" with "csv" becomes "/a.b/c.csv", but a name
    // holding any dot stays as typed.
    if (name.empty() || name.find('.') != std::string_view::npos) return path;
    return path + "." + default_ext;
}

std::string TypeExtension(const FileDialogSpec& spec, std::size_t type) {
    // Entries alternate label and pattern.
    std::size_t start = 0;
    // Skips 2 * type + 1 bars to reach the pattern: three for type 1. Too few bars means the
    // default extension.
    for (std::size_t field = 0; field < 2 * type + 1; ++field) {
        start = spec.filter.find('|', start);
        if (start == std::string::npos) return spec.default_ext;
        ++start;
    }
    const std::string pattern = spec.filter.substr(start, spec.filter.find('|', start) - start);
    // Wildcards or a second pattern, as in "*.a;*.b", give no single extension.
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 || pattern.find_first_of("*?;", 2) != std::string::npos)
        return spec.default_ext;
    return pattern.substr(2);
}

}  // namespace veldrane
