// Where the settings, keyword and engines files live. A portable copy keeps them beside
// the program; any other copy, installed ones above all (even run as root, whose access
// reaches /usr), in the user's configuration folder.
#pragma once

#include "platform/text.h"

#include <optional>
#include <string>

namespace veldrane {

inline constexpr char kConfigFolderName[] = "veldranescan";
inline constexpr char kDesktopProgramName[] = "veldranescan";

// A file of this name beside the program marks the copy portable. The build folder has
// one (CMake writes it), so a copy run from there keeps its files beside it as before.
inline constexpr char kPortableMarker[] = "portable";

// The rule alone. `program_folder` ends in '/'; so does the result.
// Portable: the program folder. Otherwise $XDG_CONFIG_HOME/veldranescan/ when that
// variable holds an absolute path, else `home`/.config/veldranescan/.
std::string DataFolderFor(const std::string& program_folder, bool portable, const std::string& xdg_config_home,
                          const std::string& home);

struct DataFolder {
    std::string folder;               // ends in '/'
    std::optional<AppError> problem;  // when the folder could not be made
};

// The rule applied to this process (the marker, the environment, the password entry),
// creating the configuration folder and its parents as needed.
DataFolder PrepareDataFolder(const std::string& program_folder);

// mkdir -p with mode 0700 for what it creates; errno of the failing step, or 0.
int MakeFolders(const std::string& folder);

// Where the program keeps what it could not put where it belongs (a keyword list exit could
// not save): $XDG_STATE_HOME/veldranescan/ when that variable holds an absolute path, else
// `home`/.local/state/veldranescan/. Made only when something goes there.
std::string StateFolderFor(const std::string& xdg_state_home, const std::string& home);
std::string StateFolder();

// The same rule without creating anything, for a reader such as the companion.
std::string DataFolderOf(const std::string& program_folder);

// The desktop program's folder as the companion in `companion_folder` finds it: the folder of
// the program file "veldranescan" beside the companion, its links followed (an installed copy
// is reached through a link in bin/ to lib/veldranescan/); the companion's own folder when
// there is no program beside it.
std::string DesktopProgramFolder(const std::string& companion_folder);

}  // namespace veldrane
