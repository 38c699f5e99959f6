/*
 * Builds the message texts about the keyword list, the settings file and the data folder. The
 * functions take plain values, put them into translated templates and return the finished string;
 * nothing here shows a box, reads a file or keeps state. Callers pass raw paths, because
 * PathForMessage is applied here.
 */
#include "app/app_messages.h"

#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

namespace veldrane {

std::string DataFolderProblemText(const FileError& e) {
    return FormatS(LG("无法建立存放设置和关键词列表的文件夹“%s”："), PathForMessage(e.path)) + FileReasonText(e) +
           LG("。设置和关键词列表将无法保存。");
}

std::string KeywordsNotSavedText(const std::string& path, const std::string& reason) {
    // `reason` is appended as it comes, so it must already be text the user can read.
    return FormatS(LG("关键词列表未能保存到文件 %s"), PathForMessage(path)) + "\n" + LG("原因：") + reason;
}

std::string UnfaithfulKeywordFileMessage(const std::string& path) {
    return FormatS(LG("关键词文件 %s 含有无法如实显示的内容（如空字节或不是 GBK 编码的文字），"
                      "列表中显示的与文件不同。不修改列表，退出时就不会改写这个文件。"),
                   PathForMessage(path));
}

namespace {
// Line numbers named before the rest are only counted.
constexpr std::size_t kLinesNamed = 10;
}  // namespace

// Expects at least one line number, since an empty list would leave a gap in the sentence;
// AskAndKeep asks only when there are lossy lines.
std::string LossyKeywordLinesQuestion(const std::vector<std::size_t>& lines) {
    std::string numbers;
    for (std::size_t i = 0; i < lines.size() && i < kLinesNamed; ++i) {
        if (i > 0) numbers += LG("、");
        numbers += std::to_string(lines[i]);
    }
    // The count covers all the lines, not just those left out: 12 lines give the first ten numbers
    // and then the total 12, while exactly ten add nothing.
    if (lines.size() > kLinesNamed) numbers += FormatS(LG(" 等共 %s"), std::to_string(lines.size()));
    return FormatS(LG("关键词列表第 %s 行含有 GBK 编码无法保存的字符，保存后这些字符会变成“?”。"), numbers) + "\n" +
           LG("仍要保存并退出吗?");
}

// The yes and no sentences promise what AskAndKeep does with each answer, and the two names are
// the very files it writes, so text and switch must change together.
std::string KeywordFileChangedQuestion(const std::string& path, const std::string& disk_copy,
                                       const std::string& list_copy) {
    return FormatS(LG("关键词文件 %s 在本程序读入之后已被其他程序修改。"), PathForMessage(path)) + "\n" +
           FormatS(LG("是：用本程序中的列表替换它，文件现在的内容另存为 %s"), PathForMessage(disk_copy)) + "\n" +
           FormatS(LG("否：保留文件现在的内容，本程序中的列表另存为 %s"), PathForMessage(list_copy));
}

std::string DiskVersionNotKeptText(const std::string& disk_copy, const std::string& reason) {
    return FormatS(LG("文件现在的内容未能另存为 %s，关键词列表没有保存。"), PathForMessage(disk_copy)) + "\n" +
           LG("原因：") + reason;
}

std::string ExitWithoutSavingQuestion(const std::string& why) { return why + "\n\n" + LG("不保存就退出吗?"); }

std::string UnsavedListsNotice(const std::string& path, const std::vector<std::string>& kept) {
    std::string text = FormatS(LG("上次退出时，编辑过的关键词列表没有写入 %s（文件已被其他程序修改，或者无法写入），"
                                  "列表另存在："),
                               PathForMessage(path));
    for (const std::string& copy : kept) text += "\n" + PathForMessage(copy);
    return text;
}

namespace {
std::string LineFault(int line, const std::string& what) {
    // `what` is joined on after formatting, so a percent sign in it is not read as part of this
    // template.
    return FormatS(LG("第 %s 行："), std::to_string(line)) + what;
}
}  // namespace

std::string SettingsLinesProblemText(const std::string& path, const std::vector<std::string>& faults) {
    std::string text = FormatS(LG("设置文件“%s”中有误的行未采用："), PathForMessage(path));
    for (const std::string& fault : faults) text += "\n" + fault;
    return text;
}

std::string RepeatedSettingLineFault(int line, const std::string& key) {
    return LineFault(line, FormatS(LG("重复的“%s”行，只用第一行"), key));
}

std::string ProxySettingLineFault(int line, const std::string& problem) {
    // `problem` arrives untranslated and lands in mid-sentence, right after the words for the
    // proxy address, so it must read on from them.
    return LineFault(line, FormatS(LG("代理地址%s。现按系统的代理设置连接"), Localized(problem)));
}

// The limit comes from the caller, so the text need not repeat a number kept elsewhere.
std::string JitterSettingLineFault(int line, int max_percent) {
    return LineFault(line, FormatS(LG("“jitter”须是 0 到 %s 之间的整数（百分比）"), std::to_string(max_percent)));
}

}  // namespace veldrane
