#include "search/run_step_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veldrane {
namespace {

// Posted calls wait here until the test runs them, as the event loop would.
struct Rig {
    std::vector<std::function<void()>> posted;
    std::vector<std::string> log;
    RunStepGate gate{[this](std::function<void()> call) { posted.push_back(std::move(call)); }};

    void RunPosted() {
        while (!posted.empty()) {
            auto call = std::move(posted.front());
            posted.erase(posted.begin());
            call();
        }
    }
};

TEST(RunStepGate, OutsideABlockingStepEverythingRunsAtOnce) {
    Rig rig;
    rig.gate.Event([&] { rig.log.push_back("tick"); });
    rig.gate.Command([&] { rig.log.push_back("stop"); });
    EXPECT_EQ(rig.log, (std::vector<std::string>{"tick", "stop"}));
    EXPECT_TRUE(rig.posted.empty());
}

TEST(RunStepGate, DuringAStepTicksAreDroppedAndCommandsWaitInOrder) {
    Rig rig;
    const int result = rig.gate.Block([&] {
        EXPECT_TRUE(rig.gate.Blocked());
        rig.gate.Event([&] { rig.log.push_back("tick"); });
        rig.gate.Command([&] { rig.log.push_back("stop"); });
        rig.gate.Block([&] { rig.gate.Command([&] { rig.log.push_back("exit"); }); });
        EXPECT_TRUE(rig.posted.empty()) << "nothing leaves before the outer step ends";
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(rig.gate.Blocked());
    EXPECT_TRUE(rig.log.empty());
    rig.RunPosted();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"stop", "exit"}));
}

TEST(RunStepGate, ACommandThatBlocksAgainHoldsBackTheOnesAfterIt) {
    Rig rig;
    rig.gate.Block([&] {
        rig.gate.Command([&] {
            rig.log.push_back("search");
            // The posted "stop" comes round while search's own step is on.
            rig.gate.Block([&] { rig.RunPosted(); });
            rig.log.push_back("search done");
        });
        rig.gate.Command([&] { rig.log.push_back("stop"); });
    });
    ASSERT_EQ(rig.posted.size(), 2u);
    rig.RunPosted();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"search", "search done", "stop"}));
}

TEST(RunStepGate, AStepThatThrowsStillEndsTheBlock) {
    Rig rig;
    EXPECT_THROW(rig.gate.Block([&]() -> int {
        rig.gate.Command([&] { rig.log.push_back("stop"); });
        throw std::runtime_error("lost");
    }),
                 std::runtime_error);
    EXPECT_FALSE(rig.gate.Blocked());
    rig.RunPosted();
    EXPECT_EQ(rig.log, std::vector<std::string>{"stop"});
}

}  // namespace
}  // namespace veldrane
