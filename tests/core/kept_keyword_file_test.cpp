// The keyword list at exit: what is written and when, the questions asked when the list
// cannot go into the file as it stands, and the copies kept beside it.
#include "app/kept_keyword_file.h"
#include "app/app_messages.h"
#include "app/persistence_files.h"
#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "support/fake_app_dialogs.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane {
namespace {

using fakes::FakeAppDialogs;
using testing::ScratchFolder;

constexpr std::time_t kNow = 1700000000;

std::string ReadOrEmpty(const std::string& path) {
    std::string data;
    ReadFileBytes(path, &data);
    return data;
}

class KeptKeywordFileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.Path(kKeywordFileName); }

    // Loads `file` (nullopt: none) as the start does; the editor then gives back `shown`.
    KeptKeywordFile Started(const std::optional<std::string>& file, const std::string& shown) {
        ::unlink(Path().c_str());
        if (file) dir.Write(kKeywordFileName, *file);
        KeptKeywordFile kept;
        try {
            kept.Load(Path());
        } catch (const AppError&) {
        }
        kept.Shown(shown);
        return kept;
    }

    // The names in the folder that begin with the keyword file's name and `kind`.
    std::vector<std::string> Copies(const std::string& kind) const {
        std::vector<std::string> found;
        for (const std::string& name : dir.Names())
            if (name.rfind(std::string(kKeywordFileName) + kind, 0) == 0) found.push_back(name);
        return found;
    }

    ScratchFolder dir;
    FakeAppDialogs dialogs;
};

TEST_F(KeptKeywordFileTest, ExitWritesOnlyAnEditedListOrTheFirstStartsOne) {
    const std::string other = "written by another program\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> at_start;  // the file when the program started
        std::string shown;                    // the editor after loading (UTF-8)
        std::optional<std::string> at_exit;   // the file at exit
        std::string editor;                   // the editor at exit
        bool write;
        std::string text;
        bool conflict;
    } const cases[] = {
        {"first start", std::nullopt, "d\n", std::nullopt, "d\n", true, "d\r\n", false},
        {"first start, file made meanwhile", std::nullopt, "d\n", other, "d\n", false, "", false},
        {"unchanged list", "a\nb\rc", "a\nb\nc", "a\nb\rc", "a\nb\nc", false, "", false},
        {"unchanged list, file changed meanwhile", "a\r\n", "a\n", other, "a\n", false, "", false},
        {"unchanged list, file removed meanwhile", "a\r\n", "a\n", std::nullopt, "a\n", false, "", false},
        {"edited", "a\nb", "a\nb", "a\nb", "a\nb\nz", true, "a\r\nb\r\nz", false},
        {"edited, file changed meanwhile", "a\r\n", "a\n", other, "a\nz\n", true, "a\r\nz\r\n", true},
        {"edited, file removed meanwhile", "a\r\n", "a\n", std::nullopt, "z\n", true, "z\r\n", false},
        {"edited, first start, file made meanwhile", std::nullopt, "d\n", other, "z\n", true, "z\r\n", true},
        {"edited to empty", "a\r\n", "a\n", "a\r\n", "", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeptKeywordFile kept = Started(c.at_start, c.shown);
        ::unlink(Path().c_str());
        if (c.at_exit) dir.Write(kKeywordFileName, *c.at_exit);
        const KeywordExitPlan plan = kept.PlanExit(Path(), c.editor);
        EXPECT_EQ(plan.write, c.write);
        if (c.write) {
            EXPECT_EQ(plan.text, c.text);
        }
        EXPECT_EQ(plan.changed_on_disk.has_value(), c.conflict);
        if (c.conflict) {
            EXPECT_EQ(*plan.changed_on_disk, other);
        }
    }
}

// A FIFO in the file's place could not be read at start and cannot be written at exit: an
// unchanged list leaves it alone; an edited one is refused and the user is asked.
TEST_F(KeptKeywordFileTest, AFileThatCouldNotBeReadIsLeftAloneUnlessTheListChanged) {
    ASSERT_EQ(::mkfifo(Path().c_str(), 0644), 0);
    KeptKeywordFile kept;
    EXPECT_THROW(kept.Load(Path()), AppError);
    kept.Shown("defaults\n");
    EXPECT_FALSE(kept.PlanExit(Path(), "defaults\n").write);
    const KeywordExitPlan plan = kept.PlanExit(Path(), "edited\n");
    EXPECT_TRUE(plan.write);
    EXPECT_FALSE(plan.changed_on_disk);
    dialogs.confirm_answers = {ConfirmAnswer::No};
    EXPECT_EQ(SaveKeywordListAtExit(Path(), plan, &dialogs, {"", kNow}), ExitOutcome::Stay);
    ASSERT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_NE(dialogs.confirms[0].find(G("原因：不是普通文件（是管道、设备或类似的东西）")), std::string::npos);
    struct stat st {};
    ::lstat(Path().c_str(), &st);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Lines the editor could not hold go back as read while the user leaves them alone; typed
// characters GBK lacks become "?" and their lines are named.
TEST_F(KeptKeywordFileTest, UntouchedLinesKeepTheirBytesAndLinesThatLoseCharactersAreNamed) {
    struct Case {
        const char* what;
        std::string file;
        std::string shown;
        std::string editor;
        std::string text;
        std::vector<std::size_t> lossy;
    } const cases[] = {
        {"a byte that is no GBK, another line added",
         "abc\xB0\r\nx\r\n",
         "abc\xEF\xBF\xBD\nx\n",
         "abc\xEF\xBF\xBD\nx\nadded\n",
         "abc\xB0\r\nx\r\nadded\r\n",
         {}},
        {"lines shown alike keep their own bytes, a copy the last one's",
         "a\xB0\r\na\xB1\r\n",
         "a\xEF\xBF\xBD\na\xEF\xBF\xBD\n",
         "a\xEF\xBF\xBD\na\xEF\xBF\xBD\na\xEF\xBF\xBD\n",
         "a\xB0\r\na\xB1\r\na\xB1\r\n",
         {}},
        {"typed characters GBK lacks",
         "a\r\n",
         "a\n",
         "a\n\xED\x95\x9C mail:\nwhy?\n\xF0\x9F\x98\x80\n",
         "a\r\n? mail:\r\nwhy?\r\n?\r\n",
         {2, 4}},
        {"a line edited from one the editor could not hold",
         "abc\xB0\r\n",
         "abc\xEF\xBF\xBD\n",
         "abc\xEF\xBF\xBD!\n",
         "abc?!\r\n",
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeptKeywordFile kept = Started(c.file, c.shown);
        const KeywordExitPlan plan = kept.PlanExit(Path(), c.editor);
        ASSERT_TRUE(plan.write);
        EXPECT_EQ(plan.text, c.text);
        EXPECT_EQ(plan.lossy_lines, c.lossy);
    }
}

TEST_F(KeptKeywordFileTest, WhenTheFileChangedOnDiskTheUserChoosesAndTheOtherVersionIsKeptBesideIt) {
    const std::string other = "other\r\n";
    struct Case {
        const char* what;
        ConfirmAnswer answer;
        ExitOutcome outcome;
        std::string file;  // the keyword file afterwards
        const char* kind;  // the copy kept beside it, "" for none
        std::string copy;
    } const cases[] = {
        {"yes keeps the list", ConfirmAnswer::Yes, ExitOutcome::Exit, "a\r\nz\r\n", ".disk-", other},
        {"no keeps the file", ConfirmAnswer::No, ExitOutcome::Exit, other, ".edited-", "a\r\nz\r\n"},
        {"a closed box stays", ConfirmAnswer::Dismissed, ExitOutcome::Stay, other, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder own;
        const std::string path = own.Path(kKeywordFileName);
        own.Write(kKeywordFileName, "a\r\n");
        KeptKeywordFile kept;
        kept.Load(path);
        kept.Shown("a\n");
        own.Write(kKeywordFileName, other);
        FakeAppDialogs ask;
        ask.confirm_answers = {c.answer};
        EXPECT_EQ(SaveKeywordListAtExit(path, kept.PlanExit(path, "a\nz\n"), &ask, {"", kNow}), c.outcome);
        EXPECT_EQ(own.Read(kKeywordFileName), c.file);
        ASSERT_EQ(ask.confirms.size(), 1u);
        EXPECT_NE(ask.confirms[0].find(path), std::string::npos);
        const std::vector<std::string> names = own.Names();
        ASSERT_EQ(names.size(), *c.kind ? 2u : 1u);
        if (!*c.kind) continue;
        const std::string copy = names[0] == kKeywordFileName ? names[1] : names[0];
        EXPECT_TRUE(std::regex_match(copy, std::regex(std::string("veldranebody\\.ini\\") + c.kind + "\\d{8}-\\d{6}")))
            << copy;
        EXPECT_EQ(own.Read(copy), c.copy);
        // The question named the copy before it was made.
        EXPECT_NE(ask.confirms[0].find(own.Path(copy)), std::string::npos);
    }
}

// A failed save (here a file with another hard link, which is never split from it) asks
// whether to leave without the list; only "yes" leaves.
TEST_F(KeptKeywordFileTest, AFailedSaveAsksWhetherToExitWithoutSaving) {
    for (const ConfirmAnswer answer : {ConfirmAnswer::Yes, ConfirmAnswer::No, ConfirmAnswer::Dismissed}) {
        const KeptKeywordFile kept = Started("a\r\n", "a\n");
        ::unlink(dir.Path("other-name").c_str());
        ASSERT_EQ(::link(Path().c_str(), dir.Path("other-name").c_str()), 0);
        FakeAppDialogs ask;
        ask.confirm_answers = {answer};
        EXPECT_EQ(SaveKeywordListAtExit(Path(), kept.PlanExit(Path(), "a\nb\n"), &ask, {"", kNow}),
                  answer == ConfirmAnswer::Yes ? ExitOutcome::Exit : ExitOutcome::Stay);
        ASSERT_EQ(ask.confirms.size(), 1u);
        EXPECT_EQ(ask.confirms[0], FormatS(G("关键词列表未能保存到文件 %s"), Path()) + "\n" +
                                       G("原因：文件还有其他硬链接，替换它会使这些链接与它分开") + "\n\n" +
                                       G("不保存就退出吗?"));
        EXPECT_EQ(dir.Read(kKeywordFileName), "a\r\n");
        EXPECT_TRUE(Copies(".").empty());
    }
}

TEST_F(KeptKeywordFileTest, LinesThatWouldLoseCharactersAreAskedAbout) {
    for (const ConfirmAnswer answer : {ConfirmAnswer::Yes, ConfirmAnswer::No}) {
        const KeptKeywordFile kept = Started("a\r\n", "a\n");
        FakeAppDialogs ask;
        ask.confirm_answers = {answer};
        const KeywordExitPlan plan = kept.PlanExit(Path(), "a\n\xED\x95\x9C\n");
        EXPECT_EQ(SaveKeywordListAtExit(Path(), plan, &ask, {"", kNow}),
                  answer == ConfirmAnswer::Yes ? ExitOutcome::Exit : ExitOutcome::Stay);
        ASSERT_EQ(ask.confirms.size(), 1u);
        EXPECT_NE(ask.confirms[0].find(G("关键词列表第 2 行含有 GBK 编码无法保存的字符")), std::string::npos);
        EXPECT_EQ(dir.Read(kKeywordFileName), answer == ConfirmAnswer::Yes ? "a\r\n?\r\n" : "a\r\n");
    }
    // Many lines: the first ten are named, the rest counted.
    std::string editor;
    for (int i = 0; i < 12; ++i) editor += "\xED\x95\x9C\n";
    const KeptKeywordFile kept = Started(std::nullopt, "");
    FakeAppDialogs ask_many;
    ask_many.confirm_answers = {ConfirmAnswer::No};
    SaveKeywordListAtExit(Path(), kept.PlanExit(Path(), editor), &ask_many, {"", kNow});
    ASSERT_EQ(ask_many.confirms.size(), 1u);
    EXPECT_NE(ask_many.confirms[0].find(G("第 1、2、3、4、5、6、7、8、9、10 等共 12 行")), std::string::npos);
}

// Nobody to ask (a signal, the window going away): the list waits beside the file, or in the
// state folder when its own folder cannot take it, and the next start tells once where.
TEST_F(KeptKeywordFileTest, WithNobodyToAskTheListIsKeptAsideAndToldAtTheNextStart) {
    const std::string state = dir.Path("state/");
    {
        SCOPED_TRACE("changed on disk, twice in the same second");
        for (const char* list : {"a\nz\n", "a\ny\n"}) {
            const KeptKeywordFile kept = Started("a\r\n", "a\n");
            dir.Write(kKeywordFileName, "other\r\n");
            EXPECT_EQ(SaveKeywordListAtExit(Path(), kept.PlanExit(Path(), list), nullptr, {state, kNow}),
                      ExitOutcome::Exit);
            EXPECT_EQ(dir.Read(kKeywordFileName), "other\r\n");
        }
        ASSERT_EQ(Copies(".unsaved-").size(), 2u);
        const std::vector<std::string> told = ClaimUnsavedLists({dir.Path(""), state});
        ASSERT_EQ(told.size(), 2u);
        std::vector<std::string> contents;
        for (const std::string& copy : told) {
            EXPECT_TRUE(std::regex_match(copy, std::regex(".*/veldranebody\\.ini\\.edited-\\d{8}-\\d{6}(-2)?")))
                << copy;
            contents.push_back(ReadOrEmpty(copy));
        }
        std::sort(contents.begin(), contents.end());
        EXPECT_EQ(contents, (std::vector<std::string>{"a\r\ny\r\n", "a\r\nz\r\n"}));
        EXPECT_TRUE(Copies(".unsaved-").empty());
        EXPECT_TRUE(ClaimUnsavedLists({dir.Path(""), state}).empty());  // told once
    }
    {
        SCOPED_TRACE("a folder that cannot take the file or a copy");
        const std::string gone = dir.Path("gone/") + kKeywordFileName;
        KeptKeywordFile kept;
        kept.Load(gone);
        kept.Shown("d\n");
        EXPECT_EQ(SaveKeywordListAtExit(gone, kept.PlanExit(gone, "z\n"), nullptr, {state, kNow}), ExitOutcome::Exit);
        const std::vector<std::string> told = ClaimUnsavedLists({dir.Path("gone/"), state});
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(state, 0), 0u) << told[0];
        EXPECT_EQ(ReadOrEmpty(told[0]), "z\r\n");
    }
}

}  // namespace
}  // namespace veldrane
