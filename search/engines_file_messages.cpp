#include "search/engines_file_messages.h"

#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/proxy_messages.h"

#include <cstddef>

namespace veldrane {
namespace {

// A long list of faults would not fit the box; the rest are counted.
constexpr std::size_t kProblemsShown = 20;

std::string Quoted(const std::string& text) { return G("“") + text + G("”"); }

std::string Words(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : G("、")) + word;
    return text;
}

}  // namespace

std::string EnginesProblemText(const EnginesFileProblem& p) {
    switch (p.fault) {
        case EnginesFault::NotGbk: return G("不是 GBK 文本");
        case EnginesFault::UnmarkedUtf8:
            return G("是 UTF-8 文本，但文件开头没有字节顺序标记（BOM）：请存为 GBK，或带 BOM 的 UTF-8");
        case EnginesFault::NoGbkForm: return G("含有 GBK 没有的字符，或不是 UTF-8 文本");
        case EnginesFault::SectionName: return G("段名须写作 [名称]");
        case EnginesFault::NoEquals: return G("缺少“=”");
        case EnginesFault::BeforeSections: return G("第一段的 [名称] 之前不能有项");
        case EnginesFault::RepeatedSection:
            return G("段") + Quoted(p.name) + G("已在第 ") + std::to_string(p.earlier_line) + G(" 行出现");
        case EnginesFault::RemoveNotAlone: return G("要删除引擎，本段只写一行“remove = yes”");
        case EnginesFault::NothingToRemove: return G("没有名为") + Quoted(p.name) + G("的引擎可删除");
        case EnginesFault::UnknownKey: return G("不认识的项") + Quoted(p.key);
        case EnginesFault::RepeatedKey: return G("项") + Quoted(p.key) + G("在本段已出现");
        case EnginesFault::MissingKey: return G("新引擎") + Quoted(p.name) + G("缺少项") + Quoted(p.key);
        case EnginesFault::AddressTaken: return G("网址") + Quoted(p.address) + G("已属于引擎") + Quoted(p.name);
        case EnginesFault::NotHost: return Quoted(p.key) + G("须是主机名（字母、数字、“.”“-”，可带“:端口”）");
        case EnginesFault::UrlPartBytes: return Quoted(p.key) + G("不能含空白、控制字符或“#”");
        case EnginesFault::NotPath: return Quoted(p.key) + G("须以“/”开头，且不含“?”");
        case EnginesFault::NotVerifyHost:
            return Quoted(p.key) + G("须是主机名，可带“:端口”和以“/”开头的路径，不含“?”“#”");
        case EnginesFault::OutOfRange:
            return Quoted(p.key) + G("须是 ") + std::to_string(p.low) + G(" 到 ") + std::to_string(p.high) +
                   G(" 之间的整数");
        case EnginesFault::NotAChoice: return Quoted(p.key) + G("须是以下之一：") + Words(p.choices);
        case EnginesFault::Empty: return Quoted(p.key) + G("不能为空");
        case EnginesFault::BadProxy: return Quoted(p.key) + ProxyProblemText(p.proxy);
    }
    return {};
}

std::string EnginesFileFaultText(const EnginesFileFault& fault) {
    const std::string file = G("引擎文件") + Quoted(PathForMessage(fault.path));
    if (fault.unread) {
        if (fault.unread->refusal == FileRefusal::TooLarge)
            return file + G("大于 ") + kMaxEnginesFileText + G("，未读取，只用内置的引擎");
        return file + G("无法读取，只用内置的引擎：") + FileReasonText(*fault.unread);
    }
    std::string text = file + G("有误，出错的段未采用，其余照用：");
    const std::vector<EnginesFileProblem>& problems = fault.problems;
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        text += "\n" + G("第 ") + std::to_string(problems[i].line) + G(" 行：") + EnginesProblemText(problems[i]);
    if (problems.size() > kProblemsShown)
        text += "\n" + G("……另有 ") + std::to_string(problems.size() - kProblemsShown) + G(" 处");
    return text;
}

}  // namespace veldrane
