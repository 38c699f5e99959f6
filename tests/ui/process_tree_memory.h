// Memory of this process and every process it started (the browser's WebKit processes),
// read from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace veldrane::testing_ui {

struct TreeMemory {
    int processes = 0;
    std::int64_t rss_kb = 0;  // resident sets added up: shared pages count once per process
    std::int64_t pss_kb = 0;  // proportional shares: shared pages split among their users
};

TreeMemory MeasureProcessTree(pid_t root);

}  // namespace veldrane::testing_ui
