// What the user reads when a file fails: the program's old first line kept byte for byte,
// then the file and the reason in Chinese; checked on words and on failures of real disks.
#include "platform/file_messages.h"

#include "app/persistence_files.h"
#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "support/scratch_folder.h"
#include "support/small_filesystems.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace veldrane {
namespace {

using testing::AsPlainUser;
using testing::ReadOnlyMount;
using testing::RunningAsRoot;
using testing::ScratchFolder;
using testing::SmallExt4;

// Open and Create put the path on the first line, so their second line gives only the reason; the
// Read and Write first lines carry no path, so the second names the file too. An AppError made
// from the same FileError must read alike.
TEST(FileErrorText, KeepsTheOldFirstLineThenNamesTheFileAndTheReason) {
    const std::string p = "/home/u/my list.txt";
    struct Case {
        // After action, path and errno come the refusal and the settings-file flag. With the flag,
        // EACCES and EROFS share "File access denied" and only the second line tells them apart.
        // Under NotRegular the errno still counts: EISDIR gives the words for a folder, ENODEV
        // those for a pipe or device.
        FileError error;
        std::string text;
    } const cases[] = {
        {{FileAction::Open, p, EACCES}, "Cannot open file " + p + "\n" + G("原因：没有权限")},
        {{FileAction::Read, p, EIO}, "Stream read error\n" + G("读取文件“") + p + G("”时出错：磁盘或设备读写出错")},
        {{FileAction::Create, p, EROFS}, "Cannot create file " + p + "\n" + G("原因：文件系统是只读的")},
        {{FileAction::Write, p, ENOSPC}, "Stream write error\n" + G("写入文件“") + p + G("”时出错：磁盘空间不足")},
        // The settings file's own first lines.
        {{FileAction::Write, p, ENOSPC, FileRefusal::None, true},
         "I/O error 28\n" + G("写入文件“") + p + G("”时出错：磁盘空间不足")},
        {{FileAction::Open, p, EACCES, FileRefusal::None, true},
         "File access denied\n" + G("打开文件“") + p + G("”时出错：没有权限")},
        {{FileAction::Create, p, EROFS, FileRefusal::None, true},
         "File access denied\n" + G("创建文件“") + p + G("”时出错：文件系统是只读的")},
        // The program's own refusals.
        {{FileAction::Open, p, ENODEV, FileRefusal::NotRegular},
         "Cannot open file " + p + "\n" + G("原因：不是普通文件（是管道、设备或类似的东西）")},
        {{FileAction::Open, p, EISDIR, FileRefusal::NotRegular},
         "Cannot open file " + p + "\n" + G("原因：这是一个文件夹，不是文件")},
        {{FileAction::Create, p, EMLINK, FileRefusal::HardLinked},
         "Cannot create file " + p + "\n" + G("原因：文件还有其他硬链接，替换它会使这些链接与它分开")},
        {{FileAction::Open, p, EFBIG, FileRefusal::TooLarge}, "Cannot open file " + p + "\n" + G("原因：文件太大")},
        // A name the desktop shows with characters GBK lacks and a byte that is no UTF-8.
        {{FileAction::Write, "/d/caf\xC3\xA9 \xF0\x9F\x93\x81\xFF", EIO},
         "Stream write error\n" + G("写入文件“") + PathForMessage("/d/caf\xC3\xA9 \xF0\x9F\x93\x81\xFF") +
             G("”时出错：磁盘或设备读写出错")},
    };
    for (const Case& c : cases) {
        // The texts are GBK, so the trace is converted to be readable; the comparisons stay on the
        // GBK bytes.
        SCOPED_TRACE(GbkToUtf8(c.text));
        EXPECT_EQ(FileErrorText(c.error), c.text);
        EXPECT_EQ(AppError(c.error).message(), c.text);
    }
    // The error box's full stop goes after the whole text, as for every message.
    EXPECT_EQ(ErrorBoxText(FileErrorText({FileAction::Open, p, ENOENT})),
              "Cannot open file " + p + "\n" + G("原因：文件或文件夹不存在") + ".");
}

// The action shapes the sentence: Open and Create say it could not be done, Read and Write that an
// error came meanwhile. EINVAL with NotRegular gives the refusal's words, so the refusal outranks
// the errno.
TEST(FileErrorLine, OneChineseLineNamingTheFileAndTheReason) {
    const std::string p = "/d/x.txt";
    struct Case {
        FileError error;
        std::string line;
    } const cases[] = {
        {{FileAction::Open, p, ENOENT}, G("无法打开文件“/d/x.txt”：文件或文件夹不存在")},
        {{FileAction::Read, p, EIO}, G("读取文件“/d/x.txt”时出错：磁盘或设备读写出错")},
        {{FileAction::Create, p, EACCES}, G("无法创建文件“/d/x.txt”：没有权限")},
        {{FileAction::Write, p, EDQUOT}, G("写入文件“/d/x.txt”时出错：超出了磁盘配额")},
        {{FileAction::Create, p, EINVAL, FileRefusal::NotRegular},
         G("无法创建文件“/d/x.txt”：不是普通文件（是管道、设备或类似的东西）")},
    };
    for (const Case& c : cases) EXPECT_EQ(FileErrorLine(c.error), c.line) << GbkToUtf8(c.line);
}

// An error without words of its own falls back to its number: EAGAIN is 11 on Linux, and 0 still
// gives a text.
TEST(ErrnoReasonText, CommonFailuresHaveTheirOwnWordsAndOthersTheirNumber) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "磁盘空间不足"},
        {EROFS, "文件系统是只读的"},
        {EACCES, "没有权限"},
        {EPERM, "不允许这样操作"},
        {EBUSY, "文件正忙"},
        {ENOENT, "文件或文件夹不存在"},
        {EISDIR, "这是一个文件夹，不是文件"},
        {ENOTDIR, "路径中有一部分不是文件夹"},
        {EMFILE, "本程序打开的文件太多"},
        {ENFILE, "系统打开的文件太多"},
        {EIO, "磁盘或设备读写出错"},
        {ELOOP, "符号链接太多或成环"},
        {ENAMETOOLONG, "文件名太长"},
        {EDQUOT, "超出了磁盘配额"},
        {EFBIG, "文件太大"},
        {EXDEV, "不能跨文件系统操作"},
        {ETXTBSY, "文件正作为程序运行"},
        {ENOMEM, "内存不足"},
        {EAGAIN, "系统错误（错误号 11）"},
        {0, "系统错误（错误号 0）"},
    };
    std::set<std::string> seen;
    for (const auto& [err, words] : cases) {
        EXPECT_EQ(ErrnoReasonText(err), G(words)) << err;
        // The insert fails for a text already seen, so near pairs such as EMFILE and ENFILE must
        // keep different words.
        EXPECT_TRUE(seen.insert(ErrnoReasonText(err)).second) << "same words as another: " << words;
    }
}

// Failures provoked on real file systems, as the user meets them: each names the file and says why.
class RealFailureTest : public ::testing::Test {
protected:
    ScratchFolder dir;

    // A success comes back as a plain word that matches no expected text, so an operation that
    // unexpectedly works shows as a mismatch.
    static std::string WriteText(const std::string& path) {
        const WriteResult r = ReplaceFileAtomically(path, "text\r\n");
        return r ? "written" : FileErrorText(FileErrorOf(r, path));
    }
    static std::string ReadText(const std::string& path) {
        std::string data;
        const ReadResult r = ReadFileBytes(path, &data);
        return r ? "read" : FileErrorText(FileErrorOf(r, path));
    }
    static std::string SettingsSaveText(const std::string& path) {
        try {
            // A failed save is thrown, not returned, and the AppError's message already holds the
            // path and the reason.
            SaveProgress(path, SettingsValues{"e", 1, false, 8});
            return "written";
        } catch (const AppError& e) {
            return e.message();
        }
    }
};

TEST_F(RealFailureTest, FailuresAnyUserMeets) {
    dir.Write("plain", "x");
    ::mkdir(dir.Path("folder").c_str(), 0755);
    // The target is relative to the link's own folder, so following the link leads back to it and
    // ends in ELOOP.
    ASSERT_EQ(::symlink("loop", dir.Path("loop").c_str()), 0);
    // 304 bytes, past the 255 that Linux file systems commonly allow for one name.
    const std::string long_name = dir.Path(std::string(300, 'n') + ".txt");
    // "plain" is a regular file, so a path through it gives ENOTDIR, the 20 in the expected first
    // line.
    const std::string under_file = dir.Path("plain/veldranescan.ini");
    struct Case {
        const char* what;
        // Stored while the table is built and run only in the loop, so each failure happens under
        // its own trace.
        std::function<std::string()> run;
        std::string text;
    } const cases[] = {
        {"a folder where a file is expected, written", [&] { return WriteText(dir.Path("folder")); },
         "Cannot create file " + dir.Path("folder") + "\n" + G("原因：这是一个文件夹，不是文件")},
        {"a folder where a file is expected, read", [&] { return ReadText(dir.Path("folder")); },
         "Cannot open file " + dir.Path("folder") + "\n" + G("原因：这是一个文件夹，不是文件")},
        {"a file where a folder is expected", [&] { return SettingsSaveText(under_file); },
         "I/O error 20\n" + G("创建文件“") + under_file + G("”时出错：路径中有一部分不是文件夹")},
        {"a name too long", [&] { return WriteText(long_name); },
         "Cannot create file " + long_name + "\n" + G("原因：文件名太长")},
        {"a link to itself", [&] { return WriteText(dir.Path("loop")); },
         "Cannot create file " + dir.Path("loop") + "\n" + G("原因：符号链接太多或成环")},
        {"a file that is gone", [&] { return ReadText(dir.Path("gone.txt")); },
         "Cannot open file " + dir.Path("gone.txt") + "\n" + G("原因：文件或文件夹不存在")},
        {"a full device",
         [] {
             // Linux fails writes to /dev/full with ENOSPC, which imitates a full disk without a
             // mount. The option is needed because a device is not a regular file, and the failure
             // is read from Commit, not from Write.
             AtomicFileWriter writer("/dev/full", WriteOptions{.into_non_regular = true});
             writer.Write("text\r\n");
             const WriteResult r = writer.Commit();
             return r ? "written" : FileErrorText(FileErrorOf(r, "/dev/full"));
         },
         "Stream write error\n" + G("写入文件“/dev/full”时出错：磁盘空间不足")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GbkToUtf8(c.run()), GbkToUtf8(c.text));
    }
    ::chmod(dir.Path("folder").c_str(), 0555);
    const std::string refused = dir.Path("folder/new.txt");
    // Root passes permission checks, so a plain user makes the attempt in the folder just set to
    // 0555. The comparison is made inside, and only its truth comes out.
    EXPECT_TRUE(AsPlainUser(
        [&] { return WriteText(refused) == "Cannot create file " + refused + "\n" + G("原因：没有权限"); }));
}

TEST_F(RealFailureTest, FailuresOfFullReadOnlyAndBusyFileSystems) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
    SmallExt4 disk(1024);
    if (!disk.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here";
    const std::string settings = disk.Path("veldranescan.ini");
    const std::string list = disk.Path("list.txt");
    { std::ofstream(list) << "old\r\n"; }
    // The settings file fails on its data, so the text speaks of writing and shows ENOSPC as 28.
    // list.txt is written earlier, while there is room.
    ASSERT_TRUE(disk.FillLeaving(0));
    EXPECT_EQ(GbkToUtf8(SettingsSaveText(settings)),
              GbkToUtf8("I/O error 28\n" + G("写入文件“") + settings + G("”时出错：磁盘空间不足")));

    const std::string ro = dir.Path("ro");
    ::mkdir(ro.c_str(), 0755);
    dir.Write("ro/kept.txt", "old\r\n");
    // kept.txt must exist before this mount, since nothing can be added afterwards.
    ReadOnlyMount mount(ro);
    ASSERT_TRUE(mount.mounted());
    EXPECT_EQ(GbkToUtf8(WriteText(ro + "/kept.txt")),
              GbkToUtf8("Cannot create file " + ro + "/kept.txt\n" + G("原因：文件系统是只读的")));
    // The same EROFS as for the list above, under the settings file's own first line.
    EXPECT_EQ(
        GbkToUtf8(SettingsSaveText(ro + "/veldranescan.ini")),
        GbkToUtf8("File access denied\n" + G("创建文件“") + ro + "/veldranescan.ini" + G("”时出错：文件系统是只读的")));

    // A file with another mounted over it cannot be replaced by a rename.
    const std::string busy = dir.Write("busy.txt", "old\r\n");
    // Linux refuses to rename onto a mount point with EBUSY. The check below is an EXPECT, so the
    // unmounting after it runs even on a mismatch and the mount does not hinder removal of the
    // scratch folder.
    ASSERT_EQ(::mount(dir.Write("over.txt", "over\r\n").c_str(), busy.c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(GbkToUtf8(WriteText(busy)), GbkToUtf8("Cannot create file " + busy + "\n" + G("原因：文件正忙")));
    ::umount2(busy.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace veldrane
