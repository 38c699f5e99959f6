/*
 * Measures the memory of processes in kB. MeasureProcessTree takes one snapshot: it maps processes
 * to their parents, grows the tree from the root and adds up what /proc says about its members.
 * PeakMemory instead samples this process and its children from a GLib timer and keeps the highest
 * value per name, so it takes no samples while the main loop is blocked.
 */
#include "ui/process_tree_memory.h"

#include "platform/child_processes.h"

#include <dirent.h>
#include <glib.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

// The parent of every running process.
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (!proc) return parents;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        // Entries that are not processes, such as "self", give 0.
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A process may end between the listing and this read.
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent) parents[pid] = parent;
    }
    closedir(proc);
    return parents;
}

// A "Name:   123 kB" field of a /proc file, in kB; 0 when absent.
std::int64_t FieldKb(const std::string& path, const std::string& name) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // atoll skips the blanks before the number and stops at the unit.
        if (line.compare(0, name.size(), name) == 0) return std::atoll(line.c_str() + name.size());
    }
    return 0;
}

}  // namespace

TreeMemory MeasureProcessTree(pid_t root) {
    const std::map<pid_t, pid_t> parents = Parents();
    std::vector<pid_t> tree{root};
    // The vector grows inside the loop, so children of children are found too. An index stays
    // valid when push_back moves the elements.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);

    TreeMemory memory;
    for (pid_t pid : tree) {
        const std::string dir = "/proc/" + std::to_string(pid);
        const std::int64_t rss = FieldKb(dir + "/status", "VmRSS:");
        if (rss == 0) continue;  // gone meanwhile, or a zombie
        ++memory.processes;
        // Resident size counts a shared page in full for each process, while Pss below divides it
        // among its users.
        memory.rss_kb += rss;
        memory.pss_kb += FieldKb(dir + "/smaps_rollup", "Pss:");
    }
    return memory;
}

PeakMemory::PeakMemory(unsigned interval_ms) {
    // A first sample at once, without waiting for the interval.
    Look(this);
    source_ = g_timeout_add(interval_ms, reinterpret_cast<GSourceFunc>(Look), this);
}

// The timer holds a pointer to this object and must not outlive it.
PeakMemory::~PeakMemory() { g_source_remove(source_); }

int PeakMemory::Look(void* data) {
    auto* self = static_cast<PeakMemory*>(data);
    auto note = [&](const std::string& name, std::int64_t kb) {
        // A new name starts at 0. Children with the same name share one entry, the largest single
        // value and not their sum.
        std::int64_t& peak = self->peak_kb_[name];
        peak = std::max(peak, kb);
    };
    // The empty name stands for this process itself.
    note("", FieldKb("/proc/self/status", "VmRSS:"));
    for (const ChildProcess& child : ChildProcesses()) note(child.name, child.rss_kb);
    return G_SOURCE_CONTINUE;
}

}  // namespace veldrane::testing_ui
