// This process's children, read from /proc: the browser's WebKit processes are among them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veldrane {

struct ChildProcess {
    pid_t pid = 0;
    std::string name;  // as the kernel keeps it: at most 15 characters ("WebKitWebProces")
    std::int64_t rss_kb = 0;
};

// Empty where the kernel does not list children (/proc/<pid>/task/<tid>/children).
std::vector<ChildProcess> ChildProcesses();

}  // namespace veldrane
