/*
 * Forks a real sleep process and checks that ChildProcesses lists it with its name and a memory
 * figure above zero.
 */
#include "platform/child_processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace veldrane {
namespace {

TEST(ChildProcesses, ListsAChildWithItsNameAndMemory) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildProcess found;
    // Until exec succeeds the child still carries the test program's name, so the list is read up
    // to 100 times, 20 ms apart.
    for (int tries = 0; tries < 100 && found.name != "sleep"; ++tries) {
        for (const ChildProcess& c : ChildProcesses())
            if (c.pid == child) found = c;
        if (found.name != "sleep") usleep(20000);  // until exec has named it
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(found.name, "sleep");
    EXPECT_GT(found.rss_kb, 0);
}

}  // namespace
}  // namespace veldrane
