#include "cli/mapped_window.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace veldrane::cli {
namespace {

// The windows mapped now, where the signal handler can read them without a lock.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut_short{false};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];

// SIGBUS in a window: the file has no page there any more. The rest of the window becomes
// zero pages and the read is tried again; a SIGBUS anywhere else is left to kill the process.
void OnSigbus(int, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : g_slots) {
        const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = s.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        const std::uintptr_t page = at & ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
        s.cut_short.store(true, std::memory_order_release);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED)
            return;
        break;
    }
    ::signal(SIGBUS, SIG_DFL);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnSigbus;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, nullptr);
    });
}

int TakeSlot() {
    for (int i = 0; i < kSlots; ++i) {
        std::uintptr_t free = 0;
        // A slot is taken by writing its end first; begin makes it visible to the handler.
        if (g_slots[i].end.compare_exchange_strong(free, 1)) return i;
    }
    return -1;
}

}  // namespace

std::shared_ptr<MappedWindow> MappedWindow::Map(int fd, off_t offset, std::size_t length, bool populate,
                                                std::shared_ptr<std::atomic<bool>> cut_short) {
    InstallHandler();
    const int slot = TakeSlot();
    if (slot < 0) return nullptr;
    void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, offset);
    if (data == MAP_FAILED) {
        g_slots[slot].end.store(0);
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    g_slots[slot].cut_short.store(false);
    g_slots[slot].end.store(begin + length, std::memory_order_release);
    g_slots[slot].begin.store(begin, std::memory_order_release);
    return std::shared_ptr<MappedWindow>(
        new MappedWindow(static_cast<const char*>(data), length, slot, std::move(cut_short)));
}

MappedWindow::~MappedWindow() {
    if (g_slots[slot_].cut_short.load(std::memory_order_acquire)) cut_short_->store(true);
    ::munmap(const_cast<char*>(data_), length_);
    g_slots[slot_].begin.store(0, std::memory_order_release);
    g_slots[slot_].end.store(0, std::memory_order_release);
}

}  // namespace veldrane::cli
