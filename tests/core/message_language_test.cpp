// Messages with a path or a number inside: the wording goes through the installed translator
// before the path or number is put in, and without one the bytes are the program's Chinese.
#include "platform/message_language.h"

#include "app/app_messages.h"
#include "app/journal_keeper.h"
#include "app/journal_texts.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/product_info.h"
#include "search/run_messages.h"
#include "tools/merge_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace veldrane {
namespace {

std::vector<std::string>& Asked() {
    static std::vector<std::string> asked;
    return asked;
}

// Marks each wording it is given, so the tests see what was translated and in which order.
std::string Bracketing(std::string_view gbk) {
    Asked().emplace_back(gbk);
    return "[" + std::string(gbk) + "]";
}

class MessageLanguage : public ::testing::Test {
protected:
    void SetUp() override { Asked().clear(); }
    void TearDown() override { SetMessageTranslator(nullptr); }
};

// A file name holding "%s" and Chinese; no catalogue may ever be asked about it.
const std::string kPath = "/d/%s 名单.txt";

std::string Br(const char* utf8) { return "[" + G(utf8) + "]"; }

TEST_F(MessageLanguage, WordingIsTranslatedWholeBeforeValuesGoIn) {
    SetMessageTranslator(&Bracketing);
    const std::string shown = PathForMessage(kPath);
    struct Case {
        const char* name;
        std::function<std::string()> build;
        std::string expected;
    } const cases[] = {
        {"file line",
         [] {
             return FileErrorLine({FileAction::Open, kPath, ENOENT});
         },
         "[" + G("无法打开文件“") + shown + G("”：") + "]" + Br("文件或文件夹不存在")},
        {"retry", [] { return RetryText(37); }, "[" + G("等待 ") + "37" + G(" 秒后重试") + "]"},
        {"exit with unsaved", [] { return ExitQuestion(12, false); },
         Br("确认退出岚雀电邮搜索吗?") + "\n[" + G("列表中有 ") + "12" + G(" 个电邮地址还没有保存，退出后将会丢失。") +
             "]"},
        {"settings line", [] { return JitterSettingLineFault(4, 50); },
         "[" + G("第 ") + "4" + G(" 行：") + "][" + G("“jitter”须是 0 到 ") + "50" + G(" 之间的整数（百分比）") + "]"},
        {"proxy line", [] { return ProxySettingLineFault(2, G("缺少主机名")); },
         "[" + G("第 ") + "2" + G(" 行：") + "][" + G("代理地址") + Br("缺少主机名") + G("。现按系统的代理设置连接") +
             "]"},
        {"merge count", [] { return MergeFinishedText(12); }, Br("文件合并整理完毕！共计：") + "12"},
        {"title", [] { return ApplicationTitle(); }, "[" + G("『岚雀电邮搜索』 V") + "2.2]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.build(), c.expected) << c.name;
    for (const std::string& asked : Asked()) {
        EXPECT_EQ(asked.find(G("名单")), std::string::npos) << GbkToUtf8(asked);
        EXPECT_EQ(asked.find("37"), std::string::npos) << GbkToUtf8(asked);
    }
}

// Without a translator: the program's own bytes, even when the first of two values holds "%s".
TEST_F(MessageLanguage, WithoutTranslatorTheProgramsOwnWording) {
    JournalProblem problem;
    problem.path = kPath;
    problem.set_aside = "/d/kept.db";
    problem.in_memory = false;
    EXPECT_EQ(JournalProblemMessage(problem), G("搜索记录文件 ") + PathForMessage(kPath) +
                                                  G(" 已损坏，已改名保存为 /d/kept.db，并新建了搜索记录文件。"));
    EXPECT_EQ(MainWindowCaption(), G("『岚雀电邮搜索』 V2.2  —主页: ") + HomePageAddress() + G(" 电话: 020-87654321"));
    EXPECT_TRUE(Asked().empty());
}

}  // namespace
}  // namespace veldrane
