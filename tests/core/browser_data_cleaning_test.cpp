/*
 * Drives ClearBrowserData with two fake steps whose answers are held back. Each step records its
 * start and, unless it throws, queues a closure; the test releases the closures one by one and
 * looks at the state in between. The table checks that the cache starts only after a history step
 * that worked, and that the final callback runs once, after the last step has ended.
 */
#include "platform/browser_data_cleaning.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veldrane {
namespace {

enum class Outcome { Works, Fails, Throws };

// The two steps answer only when the test lets them, as the browser's do from its event loop.
struct Steps {
    Outcome history = Outcome::Works;
    Outcome cache = Outcome::Works;
    std::vector<std::string> started;
    std::vector<std::function<void()>> answers;  // held until Answer()
    int done = 0;

    ClearingStep Step(const char* name, const Outcome& outcome) {
        return [this, name, &outcome](std::function<void(bool)> step_done) {
            // Recorded before the throw, so a step that throws still shows up as started.
            started.push_back(name);
            if (outcome == Outcome::Throws) throw 42;  // not even a std::exception gets out
            answers.push_back([step_done, ok = outcome == Outcome::Works] { step_done(ok); });
        };
    }
    void Run() {
        ClearBrowserData(Step("history", history), Step("cache", cache), [this] { ++done; });
    }
    // Lets the oldest step answer.
    void Answer() {
        // Taken out of the queue before the call, because the answer may start the next step,
        // which pushes onto the same vector.
        std::function<void()> answer = std::move(answers.front());
        answers.erase(answers.begin());
        answer();
    }
};

TEST(ClearBrowserData, HistoryFirstThenCacheAndAFailedHistorySkipsTheCache) {
    using V = std::vector<std::string>;
    struct Case {
        Outcome history, cache;
        V started;
        int answers;  // steps that answer later
    } cases[] = {
        {Outcome::Works, Outcome::Works, {"history", "cache"}, 2},
        {Outcome::Fails, Outcome::Works, {"history"}, 1},
        {Outcome::Throws, Outcome::Works, {"history"}, 0},
        {Outcome::Works, Outcome::Fails, {"history", "cache"}, 2},
        {Outcome::Works, Outcome::Throws, {"history", "cache"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.history) << static_cast<int>(c.cache));
        Steps steps;
        steps.history = c.history;
        steps.cache = c.cache;
        EXPECT_NO_THROW(steps.Run());
        // When history works and the cache throws, the one answer starts the cache, and its throw
        // must already count as its end: done is 1 after a single round.
        for (int i = 0; i < c.answers; ++i) {
            EXPECT_EQ(steps.done, 0) << "done before the step that is still out";
            ASSERT_FALSE(steps.answers.empty());
            steps.Answer();
        }
        EXPECT_TRUE(steps.answers.empty());
        EXPECT_EQ(steps.started, c.started);
        EXPECT_EQ(steps.done, 1);
    }
}

}  // namespace
}  // namespace veldrane
