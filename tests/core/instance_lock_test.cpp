// One copy per data folder: the lock, the request to show the first copy's window, and a
// lock that a killed copy cannot leave behind.
#include "platform/instance_lock.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace veldrane {
namespace {

using testing::ScratchFolder;

TEST(InstanceSocketPath, InTheRuntimeFolderByTheFoldersRealPathElseInTheFolder) {
    ScratchFolder dir;
    const std::string folder = dir.Path("data/");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string socket = InstanceSocketPath(folder, "/run/user/7");
    EXPECT_EQ(socket.rfind("/run/user/7/veldranescan-", 0), 0u) << socket;
    EXPECT_EQ(InstanceSocketPath(dir.Path("data/../data/"), "/run/user/7/"), socket);
    EXPECT_NE(InstanceSocketPath(dir.Path(""), "/run/user/7"), socket);
    EXPECT_EQ(InstanceSocketPath(folder, ""), folder + "veldranescan.sock");
    EXPECT_EQ(InstanceSocketPath(folder, "relative"), folder + "veldranescan.sock");
    // Too long for a socket's address: no socket rather than a cut name.
    EXPECT_EQ(InstanceSocketPath("/" + std::string(120, 'x') + "/", ""), "");
}

TEST(InstanceLock, TheSecondCopyFindsTheFirstAndAsksItToShowItself) {
    ScratchFolder dir;
    const std::string socket = dir.Path("s.sock");
    auto first = std::make_unique<InstanceLock>(dir.Path(""), socket);
    ASSERT_EQ(first->role(), InstanceLock::Role::First);
    ASSERT_GE(first->listen_fd(), 0);
    EXPECT_FALSE(first->TakeRequests());

    InstanceLock second(dir.Path(""), socket);
    EXPECT_EQ(second.role(), InstanceLock::Role::Second);
    EXPECT_TRUE(second.AskFirstToShow());
    EXPECT_TRUE(first->TakeRequests());
    EXPECT_FALSE(first->TakeRequests());

    first.reset();
    EXPECT_FALSE(second.AskFirstToShow());
    EXPECT_EQ(InstanceLock(dir.Path(""), socket).role(), InstanceLock::Role::First);
}

// A copy killed outright leaves its socket file, but the kernel has let its lock go.
TEST(InstanceLock, ACopyKilledOutrightLeavesNoLock) {
    ScratchFolder dir;
    const std::string socket = dir.Path("s.sock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        InstanceLock owner(dir.Path(""), socket);
        const char role = owner.role() == InstanceLock::Role::First ? 'F' : '?';
        if (::write(ready[1], &role, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    char role = 0;
    ASSERT_EQ(::read(ready[0], &role, 1), 1);
    EXPECT_EQ(role, 'F');
    EXPECT_EQ(InstanceLock(dir.Path(""), socket).role(), InstanceLock::Role::Second);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(FileExists(socket));
    InstanceLock next(dir.Path(""), socket);
    EXPECT_EQ(next.role(), InstanceLock::Role::First);
    EXPECT_GE(next.listen_fd(), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, AFolderThatCannotBeOpenedRunsAlone) {
    ScratchFolder dir;
    InstanceLock lock(dir.Path("missing/"), dir.Path("s.sock"));
    EXPECT_EQ(lock.role(), InstanceLock::Role::Alone);
    EXPECT_EQ(lock.listen_fd(), -1);
}

}  // namespace
}  // namespace veldrane
