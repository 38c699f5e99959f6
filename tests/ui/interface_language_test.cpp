// The windows' texts under each desktop language: the Chinese source texts under Chinese and
// C locales, the catalogue's English under English ones.
#include "ui/main_window_fixture.h"

#include "app/journal_texts.h"
#include "app/ui/message_boxes.h"
#include "harvest/save_results.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/interface_language.h"
#include "platform/proxy_setting.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "search/engines_file_messages.h"
#include "search/run_messages.h"
#include "tools/keyword_list_file.h"
#include "tools/merge_command.h"
#include "tools/merge_messages.h"
#include "tools/ui/about_box.h"
#include "tools/ui/keyword_builder_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace veldrane::testing_ui {
namespace {

// Checks the texts the windows, boxes, menus and file dialogs show, once for each locale name in
// the list at the end of the file. SetUp puts the locale name into LC_ALL and chooses the
// interface language from it, and only then does a test call Open, so the window is built with
// that language already in force. The first test compares live controls with one of two tables of
// expected texts, the second compares built messages row by row, and the third checks texts that
// must come out unchanged. The environment variable and the interface language belong to the whole
// process, so TearDown puts both back for the tests that follow.
struct Texts {
    const char* search_caption;
    const char* search_tooltip;
    const char* exit_caption;
    const char* no_repeats;
    const char* lines_panel;
    const char* messenger_panel;
    const char* about_title;
    const char* builder_title;
    const char* confirm_title;
    const char* yes;
    const char* no;
    const char* ok;
    const char* exit_question;
    const char* tray_exit;
};

// The values are matched to the fields of Texts by position alone. As every field has the same
// type, two swapped entries still compile and show up only as a failing comparison, so both tables
// must change together with the struct.
constexpr Texts kChinese{"搜索",
                         "开始电邮搜索",
                         "退出",
                         "去重",
                         "总数：",
                         "客服QQ：12345678",
                         "关于本软件",
                         "创建关键词列表文件",
                         "确认",
                         "是[&Y]",
                         "否[&N]",
                         "确定",
                         "确认退出岚雀电邮搜索吗?",
                         "退 出(&Exit)"};
// The ampersands belong to the expected texts: a button's or menu item's label is read back with
// its mnemonic mark, so "&Yes" and "Yes" would not be equal.
constexpr Texts kEnglish{"Search",
                         "Start the e-mail search",
                         "Exit",
                         "Unique",
                         "Lines:",
                         "Support QQ: 12345678",
                         "About this program",
                         "Create a keyword list file",
                         "Confirm",
                         "&Yes",
                         "&No",
                         "OK",
                         "Exit Lanque Mail Search?",
                         "E&xit"};

// The parameter is a locale name such as "en_US.UTF-8". Each test body therefore runs once per
// locale with its own fixture object and its own window.
class InterfaceLanguageTest : public MainWindowFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Copied into a string because the pointer from getenv may no longer hold the old value
        // after setenv. An unset variable leaves the optional empty, which keeps it apart from one
        // set to an empty text.
        if (const char* value = std::getenv("LC_ALL")) kept_lc_all_ = value;
        ::setenv("LC_ALL", GetParam(), 1);
        // Needs LC_ALL in place already, since the language is worked out from the locale that
        // UseDesktopLocale takes up. A window opened before this line would be built in the
        // language of whatever ran before.
        UseInterfaceLanguage(LanguageOfLocale(UseDesktopLocale()), CatalogueFolders());
    }
    void TearDown() override {
        // The window goes first, while the language it was built with is still in force; the base
        // class pumps events until it is destroyed.
        MainWindowFixture::TearDown();
        // Back to Chinese with no catalogue folders, so that a later test in this process does not
        // inherit English from the "en_US" instance.
        UseInterfaceLanguage(InterfaceLanguage::Chinese, {});
        if (kept_lc_all_) ::setenv("LC_ALL", kept_lc_all_->c_str(), 1);
        else ::unsetenv("LC_ALL");
        // Comes after LC_ALL is restored or removed, so that the locale follows the environment
        // the process had before the test.
        UseDesktopLocale();
    }
    // Only names that begin with "en_" expect English: "C.UTF-8" takes the Chinese table just as
    // "zh_CN.UTF-8" does. The reference stays valid because both tables live as long as the
    // program.
    const Texts& Expected() const { return std::string(GetParam()).starts_with("en_") ? kEnglish : kChinese; }
    std::optional<std::string> kept_lc_all_;
};

// The expected texts are UTF-8 bytes, so the conversion is named outright; a plain conversion from
// const char* would depend on the current locale, which these tests change.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

TEST_P(InterfaceLanguageTest, WindowsAndBoxesSpeakTheDesktopLanguage) {
    const Texts& t = Expected();
    MainWindow& w = Open();
    FlatButton* search = w.ToolButton(ToolCommand::Search);
    EXPECT_EQ(search->GetLabel(), U(t.search_caption));
    EXPECT_EQ(search->GetToolTipText(), U(t.search_tooltip));
    EXPECT_EQ(w.ToolButton(ToolCommand::Exit)->GetLabel(), U(t.exit_caption));
    EXPECT_EQ(w.NoRepeatsBox()->GetLabel(), U(t.no_repeats));
    EXPECT_EQ(w.GetStatusBar()->GetStatusText(0), U(t.lines_panel));
    EXPECT_EQ(w.GetStatusBar()->GetStatusText(6), U(t.messenger_panel));
    EXPECT_EQ(w.About()->GetTitle(), U(t.about_title));
    EXPECT_EQ(w.Builder()->GetTitle(), U(t.builder_title));

    // A menu that is not attached to a menu bar belongs to whoever asked for it, so the pointer is
    // owned here and freed when the test ends.
    std::unique_ptr<wxMenu> tray(w.BuildTrayMenu());
    EXPECT_EQ(tray->GetLabel(MainWindow::TrayItemId("N23")), U(t.tray_exit));

    // The question is passed in Chinese under every locale; the box has to look up the English
    // itself, which is what the search through its children below confirms.
    auto confirm = MakeConfirmBox(nullptr, G("确认退出岚雀电邮搜索吗?"));
    EXPECT_EQ(confirm->GetTitle(), U(t.confirm_title));
    // The buttons are found by their standard ids, so the lookup does not depend on the caption
    // being tested.
    EXPECT_EQ(confirm->FindWindow(wxID_YES)->GetLabel(), U(t.yes));
    EXPECT_EQ(confirm->FindWindow(wxID_NO)->GetLabel(), U(t.no));
    auto error = MakeErrorBox(nullptr, G("搜索已经结束！"));
    EXPECT_EQ(error->FindWindow(wxID_OK)->GetLabel(), U(t.ok));
    // The label with the question is found by its text among the direct children. The flag starts
    // false, so a question left in the wrong language matches nothing and fails the test.
    bool question_found = false;
    for (wxWindow* child : confirm->GetChildren())
        if (child->GetLabel() == U(t.exit_question)) question_found = true;
    EXPECT_TRUE(question_found) << GetParam();
}

// Titles, file dialogs and the texts the core builds around a path or a number, as the windows
// show them. Chinese and C locales see the bytes they always saw.
// Two faulty sections: one with a number range, one whose proxy text comes from elsewhere.
EnginesFileFault EnginesFaultShown() {
    EnginesFileProblem range;
    range.line = 3;
    range.fault = EnginesFault::OutOfRange;
    range.key = "pages";
    range.low = 1;
    range.high = 100;
    EnginesFileProblem proxy;
    proxy.line = 5;
    proxy.fault = EnginesFault::BadProxy;
    proxy.key = "proxy";
    proxy.proxy = ProxyProblem::Empty;
    // The order of the two problems is the order of their lines in the message, 3 before 5. The
    // path holds Chinese characters and must come through unchanged in the English text as well.
    return {"/tmp/引擎.ini", std::nullopt, {range, proxy}};
}

TEST_P(InterfaceLanguageTest, TitlesDialogsAndBuiltMessagesFollowTheDesktopLanguage) {
    MainWindow& w = Open();
    const bool english = std::string(GetParam()).starts_with("en_");
    // Each row carries the text as shown and both expected versions. All the shown texts are
    // gathered while the array is built, before the first comparison, and `what` names the row
    // that differs.
    struct Case {
        const char* what;
        wxString shown;
        const char* chinese;
        const char* english;
    } const cases[] = {
        {"window title", w.GetTitle(), "『岚雀电邮搜索』 V2.2  —主页: http://www.qingwu.example/ 电话: 020-87654321",
         "Lanque Mail Search V2.2  — Home page: http://www.qingwu.example/  Telephone: 020-87654321"},
        {"tray tooltip", ToWx(w.TrayTooltip()), "『岚雀电邮搜索』 V2.2", "Lanque Mail Search V2.2"},
        {"error box caption", MakeErrorBox(nullptr, "x")->GetTitle(), "『岚雀电邮搜索』 V2.2",
         "Lanque Mail Search V2.2"},
        {"plain box caption", MakePlainMessageBox(nullptr, "x")->GetTitle(), "『岚雀电邮搜索』 V2.2",
         "Lanque Mail Search V2.2"},
        {"licence tooltip", w.About()->Licence()->GetToolTipText(),
         "Copyright (c) 2026 青梧软件 and the veldranescan developers",
         "Copyright (c) 2026 Qingwu Software and the veldranescan developers"},
        {"save title", FileDialogTitle(ResultsSaveDialog()), "搜索结果保存为", "Save the search results as"},
        {"save types", FileDialogFilter(ResultsSaveDialog()),
         "Text files(*.txt)|*.txt|All files(*.*)|*.*|CSV 文件(*.csv)|*.csv|Excel 工作簿(*.xlsx)|*.xlsx",
         "Text files(*.txt)|*.txt|All files(*.*)|*.*|CSV files(*.csv)|*.csv|Excel workbooks(*.xlsx)|*.xlsx"},
        {"merge sources title", FileDialogTitle(MergeSourcesDialog()), "选择待合并的数据文件",
         "Choose the data files to merge"},
        {"merge target title", FileDialogTitle(MergeTargetDialog()), "合并后的数据文件保存为",
         "Save the merged data file as"},
        {"merge types", FileDialogFilter(MergeTargetDialog()), "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*",
         "Text files(*.txt)|*.txt|All files(*.*)|*.*"},
        {"keyword list title", FileDialogTitle(KeywordListSaveDialog("")), "生成搜索关键词列表文件",
         "Save the keyword list file"},
        {"file error", TrGbk(FileErrorLine({FileAction::Create, "/tmp/名单.txt", EACCES})),
         "无法创建文件“/tmp/名单.txt”：没有权限", "Cannot create file \"/tmp/名单.txt\": permission denied"},
        {"retry status", TrGbk(RetryText(30)), "等待 30 秒后重试", "Retrying in 30 seconds"},
        {"proxy pause", TrGbk(ProxyPauseText(ProxyFailure::Unreachable, "http://p:8080")),
         "无法连接代理服务器 http://p:8080，已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续",
         "Cannot connect to the proxy server http://p:8080; paused: once the proxy works again, reload the page in "
         "the browser on the right to go on"},
        {"exit question", TrGbk(ExitQuestion(3, true)),
         "确认退出岚雀电邮搜索吗?\n列表中有 3 个电邮地址还没有保存，它们仍保存在搜索记录中。",
         "Exit Lanque Mail Search?\n3 e-mail addresses in the list have not been saved; the search record still "
         "holds them."},
        {"offer", TrGbk(OfferQuestion(5)), "上次搜索找到的 5 个电邮地址还没有保存。要把它们放回列表吗？",
         "5 e-mail addresses found by the last search have not been saved. Put them back in the list?"},
        {"engines file", TrGbk(EnginesFileFaultText(EnginesFaultShown())),
         "引擎文件“/tmp/引擎.ini”有误，出错的段未采用，其余照用：\n第 3 行：“pages”须是 1 到 100 之间的整数\n第 5 "
         "行：“proxy”为空：请写代理地址，或写 none",
         "The engines file “/tmp/引擎.ini” has faults; the faulty sections are left out and the rest is used:\nLine 3: "
         "“pages” must be a whole number from 1 to 100\nLine 5: “proxy” is empty: write a proxy address, or none"},
        {"merge done", TrGbk(MergeFinishedText(7)), "文件合并整理完毕！共计：7",
         "The files have been merged! Total: 7"},
    };
    // EXPECT rather than ASSERT, so one run reports every row that differs instead of stopping at
    // the first.
    for (const Case& c : cases) EXPECT_EQ(c.shown, U(english ? c.english : c.chinese)) << c.what << " " << GetParam();
}

// A text the catalogue does not hold whole (a path inside, a specified English line) is shown as built.
TEST_P(InterfaceLanguageTest, TextsOutsideTheCatalogueStayAsBuilt) {
    // The expected text is the same under all three locales: with a path inside, the line matches
    // no catalogue entry, so it stays Chinese even under "en_US.UTF-8".
    EXPECT_EQ(TrGbk(G("关键词列表未能保存到文件 /tmp/a")), U("关键词列表未能保存到文件 /tmp/a"));
    // The reverse case: a line built in English stays English under the Chinese and C locales too.
    EXPECT_EQ(TrGbk("Cannot open file /tmp/a"), U("Cannot open file /tmp/a"));
}

// Three locales times three test bodies make nine tests. A new locale added here gets the Chinese
// table unless its name begins with "en_".
INSTANTIATE_TEST_SUITE_P(Locales, InterfaceLanguageTest, ::testing::Values("zh_CN.UTF-8", "C.UTF-8", "en_US.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name and needs the names to differ. "zh_CN.UTF-8"
                             // becomes "zhCNUTF8" and "C.UTF-8" becomes "CUTF8".
                             std::string name;
                             // The cast in the loop matters because isalnum is undefined for a
                             // negative char.
                             for (const char* p = param.param; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace veldrane::testing_ui
