// Where the settings, keyword and engines files live. A portable copy keeps them beside
// the program; an installed one, whose folder the user may not write, in the user's
// configuration folder.
#pragma once

#include "platform/text.h"

#include <optional>
#include <string>

namespace veldrane {

inline constexpr char kConfigFolderName[] = "veldranescan";

// The rule alone. `program_folder` ends in '/'; so does the result.
// Program folder writable: the program folder. Otherwise $XDG_CONFIG_HOME/veldranescan/
// when that variable holds an absolute path, else `home`/.config/veldranescan/.
std::string DataFolderFor(const std::string& program_folder, bool program_folder_writable,
                          const std::string& xdg_config_home, const std::string& home);

struct DataFolder {
    std::string folder;               // ends in '/'
    std::optional<AppError> problem;  // when the folder could not be made
};

// The rule applied to this process (access(2), the environment, the password entry),
// creating the configuration folder and its parents as needed.
DataFolder PrepareDataFolder(const std::string& program_folder);

}  // namespace veldrane
