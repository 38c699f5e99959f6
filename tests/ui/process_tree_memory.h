// Memory of this process and every process it started (the browser's WebKit processes),
// read from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace veldrane::testing_ui {

struct TreeMemory {
    int processes = 0;
    std::int64_t rss_kb = 0;  // resident sets added up: shared pages count once per process
    std::int64_t pss_kb = 0;  // proportional shares: shared pages split among their users
};

TreeMemory MeasureProcessTree(pid_t root);

// The highest resident memory of this process ("" below) and of each kind of process it
// started (by name: "WebKitWebProces", "WebKitNetworkPr"), looked at every `interval_ms`
// while it lives, nested loops included.
class PeakMemory {
public:
    explicit PeakMemory(unsigned interval_ms = 100);
    ~PeakMemory();
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    const std::map<std::string, std::int64_t>& PeakRssKb() const { return peak_kb_; }

private:
    static int Look(void* self);
    unsigned source_ = 0;
    std::map<std::string, std::int64_t> peak_kb_;
};

}  // namespace veldrane::testing_ui
