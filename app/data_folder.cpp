/*
 * Works out where the program's files live and creates the settings folder at start. DataFolderFor
 * and StateFolderFor hold the rules and see only their arguments, while PrepareDataFolder and
 * StateFolder feed them the environment and the home folder. Folder strings end in '/', because
 * file names are appended directly and MakeFolders creates only what stands before a slash.
 */
#include "app/data_folder.h"

#include "app/app_messages.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the callers.
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    // Without a usable HOME the password entry decides; with neither, the result stays empty.
    if (home.empty())
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) home = entry->pw_dir;
    return home;
}

// Our folder in the one an XDG variable names when it holds an absolute path, else in `fallback`.
std::string XdgFolder(const std::string& variable, const std::string& fallback) {
    // A relative value is ignored, since it would depend on the current directory. Calling back()
    // below is valid because the callers' fallbacks are never empty.
    std::string base = !variable.empty() && variable.front() == '/' ? variable : fallback;
    if (base.back() != '/') base += '/';
    return base + kConfigFolderName + "/";
}

}  // namespace

int MakeFolders(const std::string& folder) {
    // The search starts at 1 to skip the root slash. "/a/b/" makes "/a" and then "/a/b"; without
    // the last slash "/a/b" would not be made.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST also comes back for a plain file of that name, so the end result is checked. stat
    // follows links, so a link to a folder passes.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string DataFolderFor(const std::string& program_folder, bool portable, const std::string& xdg_config_home,
                          const std::string& home) {
    if (portable) return program_folder;
    return XdgFolder(xdg_config_home, home + "/.config");
}

std::string DataFolderOf(const std::string& program_folder) {
    return DataFolderFor(program_folder, ::access(program_folder.c_str(), W_OK) == 0, Env("XDG_CONFIG_HOME"),
                         HomeFolder());
}

std::string DesktopProgramFolder(const std::string& companion_folder) {
    char* real = ::realpath((companion_folder + kDesktopProgramName).c_str(), nullptr);
    if (!real) return companion_folder;
    // realpath allocated the buffer, so it is copied and then freed before any of the returns
    // below.
    std::string path = real;
    std::free(real);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return companion_folder;
    // The slash is kept, and one is always found because realpath gives an absolute path.
    return path.substr(0, path.rfind('/') + 1);
}

DataFolder PrepareDataFolder(const std::string& program_folder) {
    const bool portable = FileExists(program_folder + kPortableMarker);
    DataFolder out{DataFolderFor(program_folder, portable, Env("XDG_CONFIG_HOME"), HomeFolder()), std::nullopt};
    if (portable) return out;
    if (const int err = MakeFolders(out.folder)) {
        // The folder stays set even on failure, so the caller gets both a path and the problem to
        // tell.
        const FileError e{.action = FileAction::Create, .path = out.folder, .err = err};
        out.problem = AppError(DataFolderProblemText(e), e);
    }
    return out;
}

std::string StateFolderFor(const std::string& xdg_state_home, const std::string& home) {
    return XdgFolder(xdg_state_home, home + "/.local/state");
}

std::string StateFolder() { return StateFolderFor(Env("XDG_STATE_HOME"), HomeFolder()); }

}  // namespace veldrane
