#include "platform/browser_data_cleaning.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrane {
namespace {

struct Steps {
    std::vector<std::string> done;
    bool history_fails = false;
    bool cache_fails = false;

    void Run() {
        ClearBrowserData(
            [&] {
                if (history_fails) throw AppError("history class missing");
                done.push_back("history");
            },
            [&] {
                if (cache_fails) throw 42;  // not even a std::exception gets out
                done.push_back("cache");
            });
    }
};

TEST(ClearBrowserData, HistoryFirstThenCacheAndAFailedHistorySkipsTheCache) {
    using V = std::vector<std::string>;
    struct Case {
        bool history_fails;
        bool cache_fails;
        V done;
    } cases[] = {
        {false, false, {"history", "cache"}},
        {true, false, {}},
        {false, true, {"history"}},
    };
    for (const auto& c : cases) {
        Steps steps{{}, c.history_fails, c.cache_fails};
        EXPECT_NO_THROW(steps.Run());
        EXPECT_EQ(steps.done, c.done) << c.history_fails << c.cache_fails;
    }
}

}  // namespace
}  // namespace veldrane
