/*
 * Words the faults of the engines file for the user. EnginesFileFaultText builds the whole
 * message: a file that was not read gets one sentence with its reason, while a file read in part
 * gets a heading and one line for each faulty place, worded by EnginesProblemText. Which fields of
 * a problem are used depends on its fault, so whoever records one must fill the fields its
 * sentence takes.
 */
#include "search/engines_file_messages.h"

#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/proxy_messages.h"
#include "platform/text.h"

#include <cstddef>

namespace veldrane {
namespace {

// A long list of faults would not fit the box; the rest are counted.
constexpr std::size_t kProblemsShown = 20;

std::string Quoted(const std::string& text) { return G("“") + text + G("”"); }

// The separator goes in only once the text has something in it, so the words "form" and "verbatim"
// get one mark between them and an empty list gives "".
std::string Words(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : LG("、")) + word;
    return text;
}

}  // namespace

std::string EnginesProblemText(const EnginesFileProblem& p) {
    const std::string key = Quoted(p.key);
    // There is no default case, so a compiler that checks enum switches can point out a new fault
    // that has no wording yet.
    switch (p.fault) {
        case EnginesFault::NotGbk: return LG("不是 GBK 文本");
        case EnginesFault::UnmarkedUtf8:
            return LG("是 UTF-8 文本，但文件开头没有字节顺序标记（BOM）：请存为 GBK，或带 BOM 的 UTF-8");
        case EnginesFault::NoGbkForm: return LG("含有 GBK 没有的字符，或不是 UTF-8 文本");
        case EnginesFault::SectionName: return LG("段名须写作 [名称]");
        case EnginesFault::NoEquals: return LG("缺少“=”");
        case EnginesFault::BeforeSections: return LG("第一段的 [名称] 之前不能有项");
        case EnginesFault::RepeatedSection:
            return FormatS(LG("段%s已在第 %s 行出现"), {Quoted(p.name), std::to_string(p.earlier_line)});
        case EnginesFault::RemoveNotAlone: return LG("要删除引擎，本段只写一行“remove = yes”");
        case EnginesFault::NothingToRemove: return FormatS(LG("没有名为%s的引擎可删除"), Quoted(p.name));
        case EnginesFault::UnknownKey: return FormatS(LG("不认识的项%s"), key);
        case EnginesFault::RepeatedKey: return FormatS(LG("项%s在本段已出现"), key);
        case EnginesFault::MissingKey: return FormatS(LG("新引擎%s缺少项%s"), {Quoted(p.name), key});
        case EnginesFault::AddressTaken: return FormatS(LG("网址%s已属于引擎%s"), {Quoted(p.address), Quoted(p.name)});
        case EnginesFault::NotHost: return FormatS(LG("%s须是主机名（字母、数字、“.”“-”，可带“:端口”）"), key);
        case EnginesFault::UrlPartBytes: return FormatS(LG("%s不能含空白、控制字符或“#”"), key);
        case EnginesFault::NotPath: return FormatS(LG("%s须以“/”开头，且不含“?”"), key);
        case EnginesFault::NotVerifyHost:
            return FormatS(LG("%s须是主机名，可带“:端口”和以“/”开头的路径，不含“?”“#”"), key);
        case EnginesFault::OutOfRange:
            return FormatS(LG("%s须是 %s 到 %s 之间的整数"), {key, std::to_string(p.low), std::to_string(p.high)});
        case EnginesFault::NotAChoice: return FormatS(LG("%s须是以下之一：%s"), {key, Words(p.choices)});
        case EnginesFault::Empty: return FormatS(LG("%s不能为空"), key);
        // The proxy's text follows the quoted key directly, so it has to read on as the rest of
        // that sentence.
        case EnginesFault::BadProxy: return FormatS(LG("%s%s"), {key, Localized(ProxyProblemText(p.proxy))});
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {};
}

std::string EnginesFileFaultText(const EnginesFileFault& fault) {
    const std::string file = Quoted(PathForMessage(fault.path));
    // A file that was not read has no sections to report, so `problems` is not looked at here.
    if (fault.unread) {
        if (fault.unread->refusal == FileRefusal::TooLarge)
            return FormatS(LG("引擎文件%s大于 %s，未读取，只用内置的引擎"), {file, kMaxEnginesFileText});
        return FormatS(LG("引擎文件%s无法读取，只用内置的引擎："), file) + FileReasonText(*fault.unread);
    }
    std::string text = FormatS(LG("引擎文件%s有误，出错的段未采用，其余照用："), file);
    const std::vector<EnginesFileProblem>& problems = fault.problems;
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        text += "\n" + FormatS(LG("第 %s 行：%s"), {std::to_string(problems[i].line), EnginesProblemText(problems[i])});
    // Exactly 20 problems are listed without this line; 23 give 20 lines and a count of 3.
    if (problems.size() > kProblemsShown)
        text += "\n" + FormatS(LG("……另有 %s 处"), std::to_string(problems.size() - kProblemsShown));
    return text;
}

}  // namespace veldrane
