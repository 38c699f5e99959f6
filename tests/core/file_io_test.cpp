/*
 * Checks on a real file system how files are replaced, written through an open descriptor and
 * read, comparing text, names, modes, owners and inodes before and after. Most tests put known
 * text into a scratch folder, call ReplaceFileAtomically or drive an AtomicFileWriter through
 * Write and Commit, then look at the result and at the names left behind, so a forgotten temporary
 * shows up. Failures are checked by their kind, and often by the error that FileErrorOf derives
 * from the result. Cases about ownership or a full disk need root and are passed over without it,
 * while permission cases run the write as a plain user, because root is not bound by mode bits.
 */
#include "platform/file_io.h"

#include "support/scratch_folder.h"
#include "support/small_filesystems.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace veldrane {
namespace {

using testing::AsPlainUser;
using testing::FileSizeLimit;
using testing::RunningAsRoot;
using testing::ScratchFolder;
using testing::SmallExt4;

// Used as both user and group id. It differs from root's, so a kept owner can be told from the one
// that a file newly made by root would get.
constexpr uid_t kNobody = 65534;

// Uses lstat so that a link is reported as itself, which the link tests depend on. A failed call
// is recorded and gives a zeroed struct.
struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Opening a FIFO for reading waits for a writer, and the loop ends when the last writing end is
// closed, so this has to run on a thread of its own.
void ReadFifo(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out->append(buf, static_cast<std::size_t>(n));
    ::close(fd);
}

class ReplaceFileTest : public ::testing::Test {
protected:
    // Built anew for each test, which is why tests can compare the folder's full list of names.
    ScratchFolder dir;
};

// What a replacement keeps of the file it replaces, one attribute a row.
TEST_F(ReplaceFileTest, KeepsWhatTheReplacedFileHad) {
    struct Case {
        const char* what;
        // `set` gives the old file its attribute before the replacement, and `check` looks for it
        // on the file that took its place.
        std::function<void(const std::string& path)> set;
        std::function<void(const std::string& path)> check;
        bool needs_root = false;
    };
    const Case cases[] = {
        {"mode", [](const std::string& p) { ::chmod(p.c_str(), 0640); },
         [](const std::string& p) { EXPECT_EQ(Stat(p).st_mode & 07777, 0640u); }},
        {"owner and group", [](const std::string& p) { ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0); },
         [](const std::string& p) {
             EXPECT_EQ(Stat(p).st_uid, kNobody);
             EXPECT_EQ(Stat(p).st_gid, kNobody);
         },
         true},
        {"set-group-id bit with another group",
         [](const std::string& p) {
             // The group is changed before the mode because a chown can clear the set-group-id
             // bit.
             ASSERT_EQ(::chown(p.c_str(), 0, kNobody), 0);
             ::chmod(p.c_str(), 02664);
         },
         [](const std::string& p) {
             EXPECT_EQ(Stat(p).st_gid, kNobody);
             EXPECT_EQ(Stat(p).st_mode & 07777, 02664u);
         },
         true},
        {"extended attribute",
         [](const std::string& p) {
             // Skipping inside the lambda leaves just the lambda, so the loop has to ask
             // IsSkipped() afterwards. The value is stored as 6 bytes without a terminating null.
             if (::setxattr(p.c_str(), "user.origin", "synced", 6, 0) != 0) GTEST_SKIP() << "no user xattrs here";
         },
         [](const std::string& p) {
             // The zeroed buffer supplies the terminator that the stored value lacks, so the
             // string comparison below is sound.
             char value[16] = {};
             EXPECT_EQ(::getxattr(p.c_str(), "user.origin", value, sizeof value), 6);
             EXPECT_STREQ(value, "synced");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves on to the next row, so that the attributes an ordinary user can set are still
        // tested.
        if (c.needs_root && !RunningAsRoot()) continue;
        const std::string path = dir.Write(std::string(c.what) + ".txt", "old\r\n");
        c.set(path);
        if (::testing::Test::IsSkipped()) return;
        ASSERT_TRUE(ReplaceFileAtomically(path, "new\r\n"));
        EXPECT_EQ(dir.Read(std::string(c.what) + ".txt"), "new\r\n");
        c.check(path);
    }
}

TEST_F(ReplaceFileTest, ALinkStaysALinkAndTheFileItPointsToIsReplaced) {
    ::mkdir(dir.Path("synced").c_str(), 0755);
    dir.Write("synced/list.ini", "old\r\n");
    // The order of rows matters: chain.ini points to the link that the first row made. The last
    // row's link leads to a file that does not exist yet, and the write must create it there.
    struct Case {
        const char* link;
        const char* points_to;
        const char* file;  // the file that gets the new text
    } const cases[] = {
        {"relative.ini", "synced/list.ini", "synced/list.ini"},
        {"chain.ini", "relative.ini", "synced/list.ini"},
        {"dangling.ini", "synced/new.ini", "synced/new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(::symlink(c.points_to, dir.Path(c.link).c_str()), 0);
        // The text names the link, because the first two rows write the same file and equal texts
        // could not show that the second write took place.
        ASSERT_TRUE(ReplaceFileAtomically(dir.Path(c.link), std::string("via ") + c.link));
        EXPECT_TRUE(S_ISLNK(Stat(dir.Path(c.link)).st_mode));
        EXPECT_EQ(dir.Read(c.file), std::string("via ") + c.link);
    }
    // A link to itself never leads to a file. The write has to report that it could not create
    // one, not follow the link for ever or replace it.
    ASSERT_EQ(::symlink(dir.Path("loop.ini").c_str(), dir.Path("loop.ini").c_str()), 0);
    EXPECT_EQ(ReplaceFileAtomically(dir.Path("loop.ini"), "x").failure, WriteFailure::Create);
}

TEST_F(ReplaceFileTest, NonRegularTargetsAreRefusedUnlessWritingIntoThemIsAsked) {
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
    ::mkdir(dir.Path("folder").c_str(), 0755);
    // A link to a device is judged by what it leads to, so it is refused like the device itself.
    ASSERT_EQ(::symlink("/dev/null", dir.Path("to-null").c_str()), 0);
    for (const char* name : {"fifo", "folder", "to-null"}) {
        SCOPED_TRACE(name);
        const WriteResult r = ReplaceFileAtomically(dir.Path(name), "text");
        EXPECT_EQ(r.failure, WriteFailure::NotRegular);
        EXPECT_EQ(FileErrorOf(r, dir.Path(name)).refusal, FileRefusal::NotRegular);
        EXPECT_EQ(r.err == EISDIR, std::string(name) == "folder");  // a folder is told as one
    }
    // A refusal must leave the target alone: a rename over it would have turned the FIFO into a
    // regular file.
    EXPECT_FALSE(S_ISREG(Stat(dir.Path("fifo")).st_mode));
    EXPECT_TRUE(S_ISLNK(Stat(dir.Path("to-null")).st_mode));

    // Asked to, the writer writes into a FIFO (as the companion does into standard output).
    std::string got;
    // The reader starts first, since each end of a FIFO normally waits for the other to be opened.
    std::thread reader([&] { ReadFifo(dir.Path("fifo"), &got); });
    AtomicFileWriter writer(dir.Path("fifo"), WriteOptions{.into_non_regular = true});
    writer.Write("through the pipe");
    EXPECT_TRUE(writer.Commit());
    // The reader returns at end of input and the writer object is still in scope, so Commit itself
    // must have closed the writing end or this would hang.
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_FALSE(S_ISREG(Stat(dir.Path("fifo")).st_mode));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo", "folder", "to-null"}));
}

TEST_F(ReplaceFileTest, AFileWithOtherHardLinksIsRefusedAndKeepsThem) {
    const std::string path = dir.Write("list.txt", "old");
    // Renaming a new file over one name would leave the other name with the old text, which is why
    // the write is refused.
    ASSERT_EQ(::link(path.c_str(), dir.Path("other-name.txt").c_str()), 0);
    const WriteResult r = ReplaceFileAtomically(path, "new");
    EXPECT_EQ(r.failure, WriteFailure::HardLinked);
    EXPECT_EQ(FileErrorOf(r, path), (FileError{FileAction::Create, path, EMLINK, FileRefusal::HardLinked}));
    EXPECT_EQ(dir.Read("list.txt"), "old");
    EXPECT_EQ(Stat(path).st_nlink, 2u);
}

TEST_F(ReplaceFileTest, NamesUpToTheFolderLimitCanBeSaved) {
    // A temporary name adds eleven characters, as in .tmp-AbC123. A name of 244 still fits the
    // usual limit of 255 with it, one of 245 would need 256, so longer names need a shorter
    // temporary.
    for (std::size_t length : {1u, 244u, 245u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        ASSERT_TRUE(ReplaceFileAtomically(dir.Path(name), "text"));
        EXPECT_EQ(dir.Read(name), "text");
        ::unlink(dir.Path(name).c_str());
    }
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ReplaceFileTest, TheUmaskIsNeverChangedAndANewFileFollowsIt) {
    const mode_t before = ::umask(027);
    ASSERT_TRUE(ReplaceFileAtomically(dir.Path("new.txt"), "text"));
    // The mask can be read just by setting it, so this one call both fetches the current value and
    // restores the old one. It comes before the checks because the mask belongs to the whole
    // process.
    const mode_t during = ::umask(before);
    EXPECT_EQ(during, 027u);
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640.
    EXPECT_EQ(Stat(dir.Path("new.txt")).st_mode & 0777, 0640u);
}

TEST_F(ReplaceFileTest, AStrayOfAKilledWriterIsRemovedByTheNextWriteButNotOneInUse) {
    const std::string path = dir.Write("list.txt", "old");
    // Of these four, this one alone may go. The next is locked, the third has seven characters
    // after the dash where a temporary has six, and the last belongs to another file.
    dir.Write("list.txt.tmp-AbC123", "stray");
    dir.Write("list.txt.tmp-Zz9Zz9", "in use");
    dir.Write("list.txt.tmp-toolong", "not ours");
    dir.Write("other.txt.tmp-AbC123", "another file's");
    // A flock belongs to this opening of the file, so it conflicts with a lock tried through
    // another opening even within the same process.
    const int held = ::open(dir.Path("list.txt.tmp-Zz9Zz9").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    ::close(held);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"list.txt", "list.txt.tmp-Zz9Zz9", "list.txt.tmp-toolong",
                                                     "other.txt.tmp-AbC123"}));
}

// The folder refuses a new name, the file itself may be written: it is written in place.
TEST_F(ReplaceFileTest, AReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
    const std::string path = dir.Write("list.txt", "old text that is longer");
    // An unchanged inode proves that the file was written in place, as a rename would bring in
    // another.
    const ino_t inode = Stat(path).st_ino;
    // Root could write despite the modes, so the file and folder are handed to the other user and
    // the writes run as that user.
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(dir.Path("").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0555), 0);
    EXPECT_TRUE(AsPlainUser([&] { return static_cast<bool>(ReplaceFileAtomically(path, "new")); }));
    // The new text is shorter than the old, so this also shows that the leftover tail was cut off.
    EXPECT_EQ(dir.Read("list.txt"), "new");
    EXPECT_EQ(Stat(path).st_ino, inode);
    // A file that may not be written is still refused there.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(AsPlainUser([&] { return static_cast<bool>(ReplaceFileAtomically(path, "newer")); }));
    EXPECT_EQ(dir.Read("list.txt"), "new");
    ::chmod(dir.Path("").c_str(), 0755);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"list.txt"});
}

// The size is kept beside the bytes because it comes from lstat: it still shows a change when the
// file cannot be read and `bytes` stays empty.
struct FileState {
    std::string bytes;
    off_t size = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
    FileState s;
    std::string data;
    if (ReadFileBytes(path, &data)) s.bytes = std::move(data);
    s.size = Stat(path).st_size;
    return s;
}

std::size_t FreeBytes(const std::string& folder) {
    struct statvfs vfs {};
    ::statvfs(folder.c_str(), &vfs);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. If the call fails,
    // the zeroed struct gives 0.
    return vfs.f_bavail * vfs.f_frsize;
}

// In a folder that refuses new names the file is written in place; a write that fails there
// leaves it as it was, byte for byte and size for size, whichever step failed.
TEST(InPlaceWrite, AFailedWriteLeavesTheFileAsItWas) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a small disk and to act as another user";
    SmallExt4 disk(1024);
    if (!disk.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here";
    // In the last row 6000 bytes go over 8192 with a limit of 4096, so the write cannot get past
    // offset 4096. Whatever was overwritten before that has to be put back, and the old tail must
    // survive.
    struct Case {
        const char* what;
        std::string old_text;
        std::size_t new_size;
        std::size_t free_left;  // room left on the disk
        rlim_t size_limit;      // 0: none
        WriteFailure failure;
        int err;
    } const cases[] = {
        {"disk too full for the new text", std::string(3000, 'o'), 200000, 20000, 0, WriteFailure::Write, ENOSPC},
        {"a longer text stopped part-way", "old text\r\n", 50000, 1 << 20, 4096, WriteFailure::Write, EFBIG},
        {"a shorter text over a longer one, stopped part-way", std::string(8192, 'o'), 6000, 1 << 20, 4096,
         WriteFailure::Write, EFBIG},
    };
    ASSERT_TRUE(disk.FillLeaving(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(disk.Path("filler").c_str());
        ::unlink(disk.Path("list.txt").c_str());
        ::sync();
        { std::ofstream(disk.Path("list.txt"), std::ios::binary) << c.old_text; }
        // The file is given away but its folder is not, so the plain user can write the file yet
        // cannot create a temporary beside it. That forces the in-place path.
        ASSERT_EQ(::chown(disk.Path("list.txt").c_str(), kNobody, kNobody), 0);
        if (c.free_left < FreeBytes(disk.Path(""))) {
            ASSERT_TRUE(disk.FillLeaving(c.free_left));
        }
        // Taken after the disk is filled and just before the write, so that any difference
        // afterwards comes from the write.
        const FileState before = StateOf(disk.Path("list.txt"));
        const std::size_t free_before = FreeBytes(disk.Path(""));
        EXPECT_TRUE(AsPlainUser([&] {
            // The limit exists just for rows that set one and ends with the closure, so it does
            // not affect the checks that follow.
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(c.size_limit);
            const WriteResult r = ReplaceFileAtomically(disk.Path("list.txt"), std::string(c.new_size, 'n'));
            // The closure hands back a single bool, so the kind of failure and the error number
            // are both compared in here.
            return r.failure == c.failure && r.err == c.err;
        }));
        EXPECT_TRUE(StateOf(disk.Path("list.txt")) == before);
        // Room reserved for the new text is given back too.
        EXPECT_EQ(FreeBytes(disk.Path("")), free_before);
    }
}

// Through an open descriptor (standard output naming the target) the file ends up as the
// shell's way of opening it promises: new text only, or old text and then the new.
TEST_F(ReplaceFileTest, WritingThroughAnOpenFileLeavesNoOldTextAfterTheNew) {
    // With 1<> the file is not emptied: 5 new bytes over 31 old ones would leave a tail of 26,
    // which has to be cut. After "head" the descriptor stands at offset 6, so the text starts
    // there and the file ends at 11. Appending must keep the old text whole.
    struct Case {
        const char* redirect;
        int flags;
        std::string written_before;  // by an earlier command on the same descriptor
        std::string after;
    } const cases[] = {
        {"1<>", O_RDWR, "", "new\r\n"},
        {"1<> after an earlier command's text", O_RDWR, "head\r\n", "head\r\nnew\r\n"},
        {">", O_WRONLY | O_TRUNC, "", "new\r\n"},
        {">>", O_WRONLY | O_APPEND, "", "old text, longer than the new\r\nnew\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        const std::string path = dir.Write("out.txt", "old text, longer than the new\r\n");
        const int fd = ::open(path.c_str(), c.flags);
        ASSERT_GE(fd, 0);
        // Moves the descriptor's offset as an earlier command would. The writer has to start from
        // there and not from the beginning.
        ASSERT_EQ(::write(fd, c.written_before.data(), c.written_before.size()),
                  static_cast<ssize_t>(c.written_before.size()));
        AtomicFileWriter writer(path, WriteOptions{.into_fd = fd});
        writer.Write("new\r\n");
        EXPECT_TRUE(writer.Commit());
        ::close(fd);
        EXPECT_EQ(dir.Read("out.txt"), c.after);
    }
    // A pipe has neither an offset nor a length to cut, and writing through it must succeed all
    // the same.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The text arrives in the pipe, so the descriptor decides where it goes and not the path given
    // beside it.
    AtomicFileWriter writer("/dev/stdout", WriteOptions{.into_fd = pipe_fds[1]});
    writer.Write("new\r\n");
    EXPECT_TRUE(writer.Commit());
    ::close(pipe_fds[1]);
    char got[16] = {};
    EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "new\r\n");
    ::close(pipe_fds[0]);
}

TEST_F(ReplaceFileTest, AnAbandonedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string path = dir.Write("list.txt", "old");
    {
        // The writer leaves its scope without Commit, which must count as giving up: the old text
        // stays and the temporary goes.
        AtomicFileWriter writer(path);
        writer.Write(std::string(1 << 20, 'x'));
    }
    EXPECT_EQ(dir.Read("list.txt"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"list.txt"});
}

class ReadFileTest : public ::testing::Test {
protected:
    ScratchFolder dir;
};

TEST_F(ReadFileTest, OnlyRegularFilesAreReadAndNoneBlocks) {
    // Nothing ever opens the writing end, so a plain blocking open would hang the test here.
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
    ::mkdir(dir.Path("folder").c_str(), 0755);
    struct Case {
        std::string path;
        ReadFailure failure;
        FileError error;
    } const cases[] = {
        {dir.Path("fifo"),
         ReadFailure::NotRegular,
         {FileAction::Open, dir.Path("fifo"), ENODEV, FileRefusal::NotRegular}},
        {"/dev/zero", ReadFailure::NotRegular, {FileAction::Open, "/dev/zero", ENODEV, FileRefusal::NotRegular}},
        {dir.Path("folder"),
         ReadFailure::NotRegular,
         {FileAction::Open, dir.Path("folder"), EISDIR, FileRefusal::NotRegular}},
        {dir.Path("missing"), ReadFailure::Open, {FileAction::Open, dir.Path("missing"), ENOENT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Text already in the string shows whether a failed read changed the caller's buffer.
        std::string out = "kept";
        const ReadResult r = AppendFileBytes(c.path, &out);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(FileErrorOf(r, c.path), c.error);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(ReadFileHead(c.path, &out, 4).failure, c.failure);
    }
}

TEST_F(ReadFileTest, ASizeLimitRefusesALargerFileBeforeReading) {
    const std::string path = dir.Write("big.txt", std::string(1000, 'x'));
    std::string out = "kept";
    // One byte below the file's size is refused, while the exact size is accepted further down, so
    // the limit is inclusive.
    const ReadResult r = AppendFileBytes(path, &out, 999);
    EXPECT_EQ(r.failure, ReadFailure::TooLarge);
    EXPECT_EQ(FileErrorOf(r, path), (FileError{FileAction::Open, path, EFBIG, FileRefusal::TooLarge}));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(AppendFileBytes(path, &out, 1000));
    // The 4 bytes of "kept" plus the 1000 read: the text is appended and does not replace what was
    // there.
    EXPECT_EQ(out.size(), 1004u);
}

TEST_F(ReadFileTest, TheHeadEndsAtTheRequestedLineFeed) {
    // Lines end in CR LF or in LF alone, and the line feeds are what is counted. The fourth comes
    // after the 4, so "five" and the long tail must stay out.
    const std::string path = dir.Write("s.ini", "1\r\n2\n3\r\n4\r\nfive\r\n" + std::string(100000, 'x'));
    std::string out;
    ASSERT_TRUE(ReadFileHead(path, &out, 4));
    EXPECT_EQ(out, "1\r\n2\n3\r\n4\r\n");
    // With fewer line feeds than asked for, the whole file is the head. The string still holds the
    // earlier result, so this also shows that ReadFileHead replaces its contents.
    ASSERT_TRUE(ReadFileHead(dir.Write("short.ini", "1\r\n2"), &out, 4));
    EXPECT_EQ(out, "1\r\n2");
}

}  // namespace
}  // namespace veldrane
