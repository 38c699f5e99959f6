// A test run again in a fresh process of this program, and what it left on disk.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace veldrane::testing_ui {

// Runs the tests `filter` names in a fresh process of this program with `environment`
// added, from folder `cwd`, its output going to `log`; true when they passed. GLib reads
// the home, data and cache folders and the proxy variable once per process.
inline bool RunInFreshProcess(const std::string& filter, const std::map<std::string, std::string>& environment,
                              const std::string& cwd, const std::string& log) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
    std::string command = "cd '" + cwd + "' &&";
    for (const auto& [name, value] : environment) command += " " + name + "='" + value + "'";
    command += std::string(" '") + self + "' --gtest_filter='" + filter + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files under `root` (as paths below it) but for what the desktop keeps whatever a page
// does: the settings cache, and the graphics driver's compiled shaders for drawing the view.
inline std::vector<std::string> PageFilesUnder(const std::string& root) {
    const std::vector<std::string> not_the_pages{"cache/dconf/", "cache/mesa_shader_cache/"};
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().string().substr(root.size());
        if (entry.is_regular_file() && std::none_of(not_the_pages.begin(), not_the_pages.end(),
                                                    [&](const std::string& p) { return name.rfind(p, 0) == 0; }))
            files.push_back(name);
    }
    return files;
}

}  // namespace veldrane::testing_ui
