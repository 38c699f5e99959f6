/*
 * Takes a snapshot of the direct children by walking procfs; processes may come and go meanwhile,
 * so the result is only approximate.
 */
#include "platform/child_processes.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>

namespace veldrane {

std::vector<ChildProcess> ChildProcesses() {
    std::vector<ChildProcess> children;
    // The kernel lists children under the thread that created them, so every thread's list has to
    // be read.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return children;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        pid_t pid = 0;
        while (list >> pid) {
            const std::string dir = "/proc/" + std::to_string(pid);
            ChildProcess child;
            child.pid = pid;
            std::ifstream comm(dir + "/comm");
            std::getline(comm, child.name);
            std::ifstream status(dir + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmRSS:", 0) == 0) child.rss_kb = std::atoll(line.c_str() + 6);
            // A child that exited before its name was read is skipped; one without a VmRSS line,
            // such as a zombie, stays with 0 kB.
            if (!child.name.empty()) children.push_back(child);
        }
    }
    closedir(tasks);
    return children;
}

}  // namespace veldrane
