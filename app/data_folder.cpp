#include "app/data_folder.h"

#include "app/app_messages.h"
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
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty())
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) home = entry->pw_dir;
    return home;
}

// mkdir -p with mode 0700 for what it creates; errno of the failing step, or 0.
int MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

std::string DataFolderFor(const std::string& program_folder, bool program_folder_writable,
                          const std::string& xdg_config_home, const std::string& home) {
    if (program_folder_writable) return program_folder;
    std::string base = !xdg_config_home.empty() && xdg_config_home.front() == '/' ? xdg_config_home : home + "/.config";
    if (base.back() != '/') base += '/';
    return base + kConfigFolderName + "/";
}

DataFolder PrepareDataFolder(const std::string& program_folder) {
    const bool writable = ::access(program_folder.c_str(), W_OK) == 0;
    DataFolder out{DataFolderFor(program_folder, writable, Env("XDG_CONFIG_HOME"), HomeFolder()), std::nullopt};
    if (writable) return out;
    if (const int err = MakeFolders(out.folder)) {
        const FileError e{.action = FileAction::Create, .path = out.folder, .err = err};
        out.problem = AppError(DataFolderProblemText(e), e);
    }
    return out;
}

}  // namespace veldrane
