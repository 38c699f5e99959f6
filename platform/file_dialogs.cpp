#include "platform/file_dialogs.h"

namespace veldrane {

std::string WithDefaultExtension(const std::string& path, const std::string& default_ext) {
    if (default_ext.empty()) return path;
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                             : std::string_view(path).substr(slash + 1);
    if (name.empty() || name.find('.') != std::string_view::npos) return path;
    return path + "." + default_ext;
}

}  // namespace veldrane
