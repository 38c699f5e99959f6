// Where the program's own files live: beside a program marked portable, else in the
// user's configuration folder, made when missing.
#include "app/data_folder.h"

#include "platform/gbk.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veldrane {
namespace {

// A portable program gives its own folder whatever the variables hold. Otherwise an absolute xdg
// value is used, with or without a slash at its end, and an empty or relative one falls back to
// .config under home.
TEST(DataFolderFor, BesideAPortableProgramElseTheConfigurationFolder) {
    struct Case {
        bool portable;
        const char* xdg;
        const char* home;
        const char* folder;
    } cases[] = {
        {true, "/x/config", "/home/u", "/opt/vs/"},
        {false, "/x/config", "/home/u", "/x/config/veldranescan/"},
        {false, "/x/config/", "/home/u", "/x/config/veldranescan/"},
        {false, "", "/home/u", "/home/u/.config/veldranescan/"},
        {false, "relative/config", "/home/u", "/home/u/.config/veldranescan/"},  // only an absolute path counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFolderFor("/opt/vs/", c.portable, c.xdg, c.home), c.folder) << c.xdg << " " << c.portable;
}

// The same fallback as for the configuration folder, but with no portable case: a relative value
// counts as if it were unset.
TEST(StateFolderFor, TheStateVariableWhenAbsoluteElseTheHomesStateFolder) {
    EXPECT_EQ(StateFolderFor("/x/state", "/home/u"), "/x/state/veldranescan/");
    EXPECT_EQ(StateFolderFor("", "/home/u"), "/home/u/.local/state/veldranescan/");
    EXPECT_EQ(StateFolderFor("relative/state", "/home/u"), "/home/u/.local/state/veldranescan/");
}

TEST(PrepareDataFolder, APortableProgramFolderIsUsedAsItIs) {
    testing::ScratchFolder program;
    // An empty file named "portable" in the program's folder is marker enough; its content does
    // not matter here.
    program.Write("portable", "");
    program.Write("veldranebody.ini", "kept\r\n");
    const DataFolder data = PrepareDataFolder(program.Path(""));
    EXPECT_EQ(data.folder, program.Path(""));
    EXPECT_FALSE(data.problem);
}

// An installed copy run as root may write its own folder under /usr: that is no reason
// to keep the files there.
TEST(PrepareDataFolder, AWritableProgramFolderWithoutTheMarkerIsNotUsed) {
    testing::ScratchFolder program;
    testing::ScratchFolder home;
    setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1);
    const DataFolder data = PrepareDataFolder(program.Path(""));
    // The variable belongs to the whole process, so it is unset before the checks: a failed ASSERT
    // returns early and would otherwise leave it set for the tests that follow.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(data.folder, home.Path("config") + "/veldranescan/");
    EXPECT_FALSE(data.problem);
    // Nothing may be left behind in the program's folder either, not even a file made to try
    // whether it can be written.
    EXPECT_TRUE(program.Names().empty());
}

TEST(PrepareDataFolder, ConfigurationFolderIsMadeWithItsParents) {
    testing::ScratchFolder home;
    // Nothing in the test makes "deep" or "deep/config", so the call has to create the whole chain
    // of folders.
    const std::string config = home.Path("deep/config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const DataFolder data = PrepareDataFolder("/nonexistent-program-folder/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(data.folder, config + "/veldranescan/");
    EXPECT_TRUE(std::filesystem::is_directory(data.folder));
    EXPECT_FALSE(data.problem);
}

TEST(PrepareDataFolder, AFileInTheWayIsTold) {
    testing::ScratchFolder home;
    // A plain file stands where a folder is needed, so no folder can be made below it. The call
    // must report this in the result's problem, not throw.
    home.Write("config", "not a folder");
    setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1);
    const DataFolder data = PrepareDataFolder("/nonexistent-program-folder/");
    unsetenv("XDG_CONFIG_HOME");
    // An ASSERT, because the next check dereferences problem.
    ASSERT_TRUE(data.problem);
    EXPECT_EQ(GbkToUtf8(data.problem->message()),
              "无法建立存放设置和关键词列表的文件夹“" + home.Path("config") +
                  "/veldranescan/”：路径中有一部分不是文件夹。设置和关键词列表将无法保存。");
}

}  // namespace
}  // namespace veldrane
