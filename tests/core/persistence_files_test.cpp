/*
 * Checks how the settings file and the keyword file are read, written and refused. Settings go by
 * position: engine text, keyword index, no-repeats mark, interval and an optional fifth line. Each
 * value reaches the SettingsTarget before the next line is judged, so a fault leaves the earlier
 * values applied. RecordedSettings captures those calls, and error messages are compared as exact
 * GBK bytes. A save must either replace the old file whole or leave it as it was.
 */
#include "app/persistence_files.h"

#include "platform/gbk.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace veldrane {
namespace {

using testing::AsPlainUser;
using testing::FileSizeLimit;
using testing::ScratchFolder;

// Keeps what LoadSettings applied, and only that.
struct RecordedSettings : SettingsTarget {
    // An empty optional means the setter was not called, which differs from a call with "" or
    // false; the tests for faulty files depend on that difference.
    std::optional<std::string> engine;
    std::optional<std::int32_t> index;
    std::optional<bool> no_repeats;
    std::optional<std::int32_t> interval;
    std::optional<bool> pause_on_block_pages;

    void SetEngineText(const std::string& text) override { engine = text; }
    void SetKeywordIndex(std::int32_t value) override { index = value; }
    void SetNoRepeats(bool ticked) override { no_repeats = ticked; }
    void SetInterval(std::int32_t seconds) override { interval = seconds; }
    void SetPauseOnBlockPages(bool pause) override { pause_on_block_pages = pause; }
};

// The message LoadSettings threw, or "" when it did not throw.
std::string LoadError(const std::string& path, RecordedSettings& target) {
    // Only AppError is turned into text; another exception type would escape and fail the test.
    try {
        LoadSettings(path, target);
    } catch (const AppError& e) {
        return e.message();
    }
    return "";
}

class SettingsFileTest : public ::testing::Test {
protected:
    // Without an error pointer a message from LoadSettings is itself a failure. With one, the
    // caller has to compare the message, and the values applied before the fault are returned
    // either way.
    RecordedSettings Load(const std::string& bytes, std::string* error = nullptr) {
        std::string path = dir.Write(kSettingsFileName, bytes);
        RecordedSettings target;
        std::string message = LoadError(path, target);
        if (error) *error = message;
        else EXPECT_EQ(message, "") << bytes;
        return target;
    }

    ScratchFolder dir;
};

TEST_F(SettingsFileTest, MissingFileAppliesNothing) {
    RecordedSettings target;
    EXPECT_EQ(LoadError(dir.Path(kSettingsFileName), target), "");
    EXPECT_FALSE(target.engine || target.index || target.no_repeats || target.interval);
}

// Short and faulty files: the lines before the fault stay applied, the rest are not touched.
TEST_F(SettingsFileTest, FaultyLineStopsReadingAfterEarlierLinesApplied) {
    const std::string invalid_empty = "'' is not a valid integer value";
    const std::string invalid_eof = "'\x1A' is not a valid integer value";
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> engine;
        std::optional<std::int32_t> index;
        std::optional<bool> no_repeats;
        std::optional<std::int32_t> interval;
        std::string error;
    } cases[] = {
        {"empty file", "", "", {}, {}, {}, invalid_eof},
        {"one line", "Baidu\r\n", "Baidu", {}, {}, {}, invalid_empty},
        {"two lines", "Baidu\r\n5\r\n", "Baidu", 5, false, {}, invalid_eof},
        {"three lines", "Baidu\r\n5\r\nqcyes\r\n", "Baidu", 5, true, {}, invalid_empty},
        {"bad line 2", "Baidu\r\nabc\r\nqcyes\r\n8\r\n", "Baidu", {}, {}, {}, "'abc' is not a valid integer value"},
        {"trailing blank", "Baidu\r\n12 \r\nqcyes\r\n8\r\n", "Baidu", {}, {}, {}, "'12 ' is not a valid integer value"},
        {"bad line 4", "Baidu\r\n3\r\nqcyes\r\n8x\r\n", "Baidu", 3, true, {}, "'8x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        RecordedSettings got = Load(c.bytes, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(got.engine, c.engine);
        EXPECT_EQ(got.index, c.index);
        EXPECT_EQ(got.no_repeats, c.no_repeats);
        EXPECT_EQ(got.interval, c.interval);
    }
    // The error box adds its full stop after the 0x1A byte.
    EXPECT_EQ(ErrorBoxText(invalid_eof), "'\x1A' is not a valid integer value.");
}

// LF ends a line and a CR is dropped wherever it stands, so "1\r0" reads as 10. The index is
// passed on without a range check, as the rows with -1 and 500 show, unlike the interval.
TEST_F(SettingsFileTest, LineBreaksAndExtraLines) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string engine;
        std::int32_t index;
        std::int32_t interval;
    } cases[] = {
        {"CR LF", "Baidu\r\n2\r\nqcyes\r\n9\r\n", "Baidu", 2, 9},
        {"lone LF", "Baidu\n2\nqcyes\n9\n", "Baidu", 2, 9},
        {"fifth line and more ignored", "Baidu\r\n2\r\nqcyes\r\n9\r\nrubbish\r\nx", "Baidu", 2, 9},
        {"last line without break", "Baidu\r\n2\r\nqcyes\r\n9", "Baidu", 2, 9},
        {"lone CR dropped, line goes on", "Bai\rdu\r\n2\r\nqcyes\r\n1\r0\r\n", "Baidu", 2, 10},
        {"-1 kept as read", "x\r\n-1\r\nqcyes\r\n8\r\n", "x", -1, 8},
        {"far beyond the list", "x\r\n500\r\nqcyes\r\n8\r\n", "x", 500, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedSettings got = Load(c.bytes);
        EXPECT_EQ(got.engine, c.engine);
        EXPECT_EQ(got.index, c.index);
        EXPECT_EQ(got.no_repeats, true);
        EXPECT_EQ(got.interval, c.interval);
    }
}

TEST_F(SettingsFileTest, NoRepeatsOnlyForExactlyQcyes) {
    struct Case {
        const char* line;
        bool ticked;
    } cases[] = {
        {"qcyes", true}, {"QCYES", false}, {"qcyes ", false}, {"yes", false}, {"qcno", false}, {"", false},
    };
    for (const auto& c : cases) {
        // The tested text sits between valid lines, so the "" row is a real empty third line and
        // not the end of the file.
        RecordedSettings got = Load(std::string("e\r\n0\r\n") + c.line + "\r\n8\r\n");
        EXPECT_EQ(got.no_repeats, c.ticked) << '"' << c.line << '"';
    }
}

// Values are clamped to 1 to 1000 rather than refused: -3 becomes 1 and 5000 becomes 1000. Leading
// blanks and "$" hexadecimal are accepted as numbers, so "$10" is 16, whereas a trailing blank is
// a fault.
TEST_F(SettingsFileTest, IntervalIsBroughtIntoRange) {
    struct Case {
        const char* line;
        std::int32_t interval;
    } cases[] = {
        {"0", 1}, {"-3", 1}, {"1", 1}, {"1000", 1000}, {"5000", 1000}, {" 12", 12}, {"$10", 16},
    };
    for (const auto& c : cases) {
        RecordedSettings got = Load(std::string("e\r\n0\r\nqcno\r\n") + c.line + "\r\n");
        EXPECT_EQ(got.interval, c.interval) << '"' << c.line << '"';
    }
}

TEST_F(SettingsFileTest, UnreadableFileIsAnIoErrorAndAppliesNothing) {
    std::string path = dir.Write("locked.ini", "e\r\n0\r\nqcno\r\n8\r\n");
    // The folder is opened to other users so that the refusal comes from the file's own mode and
    // not from the path to it.
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Permission bits do not hold back root, so the load goes through AsPlainUser. Message and
    // untouched target are folded into the one bool it hands back.
    EXPECT_TRUE(AsPlainUser([&] {
        RecordedSettings target;
        return LoadError(path, target) == "File access denied\n" + G("打开文件“") + path + G("”时出错：没有权限") &&
               !target.engine;
    }));
}

TEST_F(SettingsFileTest, AFifthLineTurnsPausingOnBlockPagesOffAndIsWrittenBack) {
    struct Case {
        std::string fifth;
        bool pause;
    } cases[] = {
        {"", true},
        {"blockpause=off\r\n", false},
        {"blockpause=off", false},
        {"blockpause=off\n", false},
        {"blockpause=on\r\n", true},
        {"BLOCKPAUSE=OFF\r\n", true},
        {"rubbish\r\n", true},
    };
    for (const auto& c : cases) {
        RecordedSettings got = Load("e\r\n0\r\nqcno\r\n8\r\n" + c.fifth);
        // The setter is called in each row, even without a fifth line. Only the exact text
        // "blockpause=off" turns pausing off; other text means on and is not an error.
        EXPECT_EQ(got.pause_on_block_pages, c.pause) << c.fifth;
    }
    // Nothing past a faulty line is read.
    std::string error;
    EXPECT_EQ(Load("e\r\n0\r\nqcno\r\nx\r\nblockpause=off\r\n", &error).pause_on_block_pages, std::nullopt);

    // The fifth line is written only when pausing is off; with the default the file keeps its
    // four-line form.
    SettingsValues values{"e", 3, false, 8};
    values.pause_on_block_pages = false;
    EXPECT_EQ(FormatSettings(values), "e\r\n3\r\nqcno\r\n8\r\nblockpause=off\r\n");
    values.pause_on_block_pages = true;
    EXPECT_EQ(FormatSettings(values), "e\r\n3\r\nqcno\r\n8\r\n");
}

TEST(FormatSettings, FourLinesEachEndingInCrLf) {
    EXPECT_EQ(FormatSettings({G("百度"), 2, true, 8}), G("百度") + "\r\n2\r\nqcyes\r\n8\r\n");
    // The interval is written as the field holds it; the next start clamps it.
    EXPECT_EQ(FormatSettings({"", -1, false, 5000}), "\r\n-1\r\nqcno\r\n5000\r\n");
}

TEST_F(SettingsFileTest, SaveReplacesTheFileAndReadsBack) {
    // The old file is longer than the new one, so leftover lines would show up if the save wrote
    // over it without replacing its whole content.
    std::string path = dir.Write(kSettingsFileName, "old\r\n1\r\nqcno\r\n8\r\nfifth\r\nsixth\r\n");
    // The interval lies within 1 to 1000, so clamping on load does not disturb the comparison.
    const SettingsValues values{"my own engine " + G("搜"), 41, true, 30};
    SaveProgress(path, values);
    EXPECT_EQ(dir.Read(kSettingsFileName), FormatSettings(values));
    RecordedSettings got;
    EXPECT_EQ(LoadError(path, got), "");
    EXPECT_EQ(got.engine, values.engine_text);
    EXPECT_EQ(got.index, 41);
    EXPECT_EQ(got.no_repeats, true);
    EXPECT_EQ(got.interval, 30);
    // A single name in the folder means that no temporary file stayed behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kSettingsFileName});
}

// The old file stays whole whatever step of the write fails.
TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile) {
    const std::string old = "Baidu\r\n7\r\nqcyes\r\n8\r\n";
    std::string path = dir.Write(kSettingsFileName, old);
    const SettingsValues values{"Google", 9, false, 20};
    try {
        // Four bytes do not even cover the first line. The limit lives inside the try block, so
        // its destructor has run before the handler and the checks after it.
        FileSizeLimit limit(4);  // the write stops part-way
        SaveProgress(path, values);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // 27 is EFBIG on Linux, the error for a write beyond the allowed file size.
        EXPECT_EQ(e.message(), "I/O error 27\n" + G("写入文件“") + path + G("”时出错：文件太大"));
    }
    EXPECT_EQ(dir.Read(kSettingsFileName), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kSettingsFileName});

    // A file in the folder's place: nothing can be created there.
    dir.Write("plain", "");
    const std::string under_file = dir.Path("plain/") + kSettingsFileName;
    try {
        SaveProgress(under_file, values);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // 20 is ENOTDIR: "plain" is a file, so no path can lead through it.
        EXPECT_EQ(e.message(), "I/O error 20\n" + G("创建文件“") + under_file + G("”时出错：路径中有一部分不是文件夹"));
    }

    // A read-only file is not replaced.
    ScratchFolder other;
    std::string p = other.Write(kSettingsFileName, old);
    ASSERT_EQ(::chmod(other.Path("").c_str(), 0755), 0);
    // The mode must refuse the save even though the file could be read; the folder's 0755 keeps
    // the path itself passable.
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    EXPECT_TRUE(AsPlainUser([&] {
        try {
            SaveProgress(p, values);
        } catch (const AppError& e) {
            return e.message() == "File access denied\n" + G("创建文件“") + p + G("”时出错：没有权限");
        }
        // Reached when SaveProgress did not throw, so a save that went through counts as a failure
        // here.
        return false;
    }));
    EXPECT_EQ(other.Read(kSettingsFileName), old);
}

// A text with a final break gives one empty line before the substitute byte, a text without one
// goes straight to it, and further reads repeat it. LoadSettings' messages for short files follow
// from this.
TEST(SettingsLineReader, EndOfFileGivesEmptyThenSubstituteBytes) {
    SettingsLineReader with_break("a\r\n");
    EXPECT_EQ(with_break.ReadLine(), "a");
    EXPECT_EQ(with_break.ReadLine(), "");
    EXPECT_EQ(with_break.ReadLine(), "\x1A");
    EXPECT_EQ(with_break.ReadLine(), "\x1A");

    SettingsLineReader without_break("a\nb");
    EXPECT_EQ(without_break.ReadLine(), "a");
    EXPECT_EQ(without_break.ReadLine(), "b");
    EXPECT_EQ(without_break.ReadLine(), "\x1A");
}

class KeywordFileTest : public ::testing::Test {
protected:
    ScratchFolder dir;
};

TEST_F(KeywordFileTest, MissingFileKeepsTheDefaults) {
    // No value means there is no file, so the caller keeps its defaults; an existing empty file
    // gives "" instead, which is an empty list.
    EXPECT_EQ(LoadKeywordFile(dir.Path(kKeywordFileName)), std::nullopt);
}

TEST_F(KeywordFileTest, LoadTurnsEveryBreakIntoCrLf) {
    struct Case {
        // CR LF is one break, while a CR or an LF alone is one each. "a\n\rb" therefore has two
        // breaks, since LF then CR is no pair, and "a\r\r\n\nb" has three: CR, CR LF, LF.
        std::string file;
        std::string text;
    } cases[] = {
        {"", ""},  // an empty file is an empty list, not the defaults
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"a\r\r\n\nb", "a\r\n\r\n\r\nb"},
    };
    for (const auto& c : cases) {
        dir.Write(kKeywordFileName, c.file);
        auto text = LoadKeywordFile(dir.Path(kKeywordFileName));
        ASSERT_TRUE(text.has_value()) << c.file;
        EXPECT_EQ(*text, c.text) << c.file;
    }
}

TEST_F(KeywordFileTest, UnreadableFileNamesItsFullPath) {
    const std::string path = dir.Path(kKeywordFileName);
    // A folder in the file's place fails for every user, root included, so no change of user is
    // needed here.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    try {
        LoadKeywordFile(path);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Cannot open file " + path + "\n" + G("原因：这是一个文件夹，不是文件"));
    }
}

TEST_F(KeywordFileTest, LfFileIsWrittenBackWithCrLf) {
    const std::string path = dir.Write(kKeywordFileName, G("广州 旅行社 mail:") + "\n" + G("深圳 外贸 email:") + "\n");
    auto text = LoadKeywordFile(path);
    ASSERT_TRUE(text.has_value());
    // SaveKeywordFile reports trouble through its result instead of throwing as SaveProgress does:
    // a result that tests false means the file was saved.
    EXPECT_FALSE(SaveKeywordFile(path, *text));
    EXPECT_EQ(dir.Read(kKeywordFileName), G("广州 旅行社 mail:") + "\r\n" + G("深圳 外贸 email:") + "\r\n");
    // Byte for byte: no break is added after a last line without one.
    EXPECT_FALSE(SaveKeywordFile(path, "x\r\ny"));
    EXPECT_EQ(dir.Read(kKeywordFileName), "x\r\ny");
}

TEST_F(KeywordFileTest, FailedSaveKeepsTheOldFileWhole) {
    const std::string old = "a\r\nb\r\nc\r\n";
    const std::string path = dir.Write(kKeywordFileName, old);
    {
        // The inner block ends the limit before the old content is read back. The 100 bytes to be
        // written are well over the 4 allowed.
        FileSizeLimit limit(4);
        EXPECT_TRUE(SaveKeywordFile(path, std::string(100, 'k')));
    }
    EXPECT_EQ(dir.Read(kKeywordFileName), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kKeywordFileName});

    dir.Write("plain", "");
    EXPECT_TRUE(SaveKeywordFile(dir.Path("plain/") + kKeywordFileName, "x"));
}

TEST_F(SettingsFileTest, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // load that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(dir.Path("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir.Path("folder.ini").c_str(), 0755), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.ini", "原因：不是普通文件（是管道、设备或类似的东西）"},
        {"folder.ini", "原因：这是一个文件夹，不是文件"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        RecordedSettings target;
        EXPECT_EQ(LoadError(dir.Path(name), target), "Cannot open file " + dir.Path(name) + "\n" + G(reason));
        EXPECT_FALSE(target.engine || target.index || target.no_repeats || target.interval);
    }
}

}  // namespace
}  // namespace veldrane
