// A window of a regular file mapped for reading. A file that another program truncates while
// it is mapped would end the process with SIGBUS at the first page past its new end; here such
// a page reads as zeros instead (no address holds a zero byte), and the window says so.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <sys/types.h>

namespace veldrane::cli {

class MappedWindow {
public:
    // Maps `length` bytes of `fd` from `offset`; nullptr when it cannot be mapped. With
    // `populate` its pages are mapped at once, in one go, rather than as each is first read.
    // When the window goes, `cut_short` is set if a page beyond the file's end was read in it.
    static std::shared_ptr<MappedWindow> Map(int fd, off_t offset, std::size_t length, bool populate,
                                             std::shared_ptr<std::atomic<bool>> cut_short);
    ~MappedWindow();
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;

    std::string_view bytes() const { return {data_, length_}; }

private:
    MappedWindow(const char* data, std::size_t length, int slot, std::shared_ptr<std::atomic<bool>> cut_short)
        : data_(data), length_(length), slot_(slot), cut_short_(std::move(cut_short)) {}

    const char* data_;
    std::size_t length_;
    int slot_;
    std::shared_ptr<std::atomic<bool>> cut_short_;
};

}  // namespace veldrane::cli
