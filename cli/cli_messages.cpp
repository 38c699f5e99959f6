/*
 * Builds the Chinese message texts for command-line errors and for WARC and file-reading faults.
 * Command-line errors are recognised by exception type plus a regex over the parser's English
 * text, and the captured parts go into a Chinese pattern. Patterns are UTF-8; the two file
 * messages convert their filled part to GBK, while the other texts stay UTF-8. The functions keep
 * no state between calls.
 */
#include "cli/cli_messages.h"

#include "platform/gbk.h"
#include "platform/text.h"

#include <regex>

namespace veldrane::cli {

namespace {

// Replaces each "%s" in turn.
std::string Fill(std::string pattern, std::initializer_list<std::string> args) {
    std::size_t at = 0;
    for (const std::string& arg : args) {
        // The search resumes after the inserted argument, so a "%s" inside a value is left alone:
        // "%s: %s" with "a%s" and "b" gives "a%s: b". Surplus arguments are dropped, and surplus
        // placeholders stay in the text.
        at = pattern.find("%s", at);
        if (at == std::string::npos) break;
        pattern.replace(at, 2, arg);
        at += arg.size();
    }
    return pattern;
}

std::string WarcReason(const WarcFault& fault) {
    switch (fault.kind) {
        case WarcFaultKind::GzipStart: return "无法开始 gzip 解压";
        case WarcFaultKind::GzipCorrupt: return "gzip 数据已损坏";
        case WarcFaultKind::NotGzip: return "不是 gzip 压缩块";
        case WarcFaultKind::OutOfMemory: return "解压时内存不足";
        case WarcFaultKind::GzipCutShort: return "gzip 压缩块不完整";
        case WarcFaultKind::HeaderCutShort: return "记录头不完整";
        case WarcFaultKind::BodyCutShort:
            return Fill("Content-Length 超出文件末尾（缺少 %s 字节）", {std::to_string(fault.missing)});
        case WarcFaultKind::NotWarcFile: return "不是 WARC 文件";
        case WarcFaultKind::NotWarcRecord: return "不是 WARC 记录";
        case WarcFaultKind::HeaderTooLong: return "记录头过长";
        case WarcFaultKind::BadLength: return "Content-Length 无效";
        case WarcFaultKind::NoLength: return "记录没有 Content-Length";
    }
    // Reached only when kind matches none of the cases.
    return "";
}

}  // namespace

std::string UsageErrorText(const CLI::Error& error) {
    // Needs to be a named string that outlives m, because the match results point into it.
    const std::string what = error.what();
    // By type: the name an error carries may be the command's.
    const auto is = [&error]<typename T>(const T*) { return dynamic_cast<const T*>(&error) != nullptr; };
    std::smatch m;
    // regex_match must cover the whole text, so wording that differs falls through to the later
    // tests and finally to the fallback.
    if (is(static_cast<const CLI::ExtrasError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("The following arguments? (?:was|were) not expected: (.*)")))
        return Fill("不认识的参数：%s", {m[1]});
    // Must precede the general ValidationError pattern, which would match this text too. "--jobs:
    // Value 2000 not in range 1 to 1024" yields "--jobs", "2000", "1" and "1024".
    if (is(static_cast<const CLI::ValidationError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("(\\S+): Value (.*) not in range (\\S+) to (\\S+)")))
        return Fill("选项 %s 的值 %s 不在 %s 到 %s 之间", {m[1], m[2], m[3], m[4]});
    // The second capture is the check's own reason, such as NotAResolverText for --resolver.
    if (is(static_cast<const CLI::ValidationError*>(nullptr)) && std::regex_match(what, m, std::regex("(\\S+): (.*)")))
        return Fill("选项 %s 的值无效：%s", {m[1], m[2]});
    if (is(static_cast<const CLI::ConversionError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("Could not convert: (\\S+) = (.*)")))
        return Fill("选项 %s 的值“%s”不是有效的数", {m[1], m[2]});
    if (is(static_cast<const CLI::ArgumentMismatch*>(nullptr)) &&
        std::regex_match(what, m, std::regex("(\\S+): \\d+ required (\\S+) missing")))
        return Fill("选项 %s 缺少值 %s", {m[1], m[2]});
    if (is(static_cast<const CLI::ExcludesError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("(\\S+) excludes (.*)")))
        return Fill("选项 %s 不能与 %s 同时使用", {m[1], m[2]});
    if (is(static_cast<const CLI::RequiresError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("(\\S+) requires (.*)")))
        return Fill("选项 %s 需要同时给出 %s", {m[1], m[2]});
    if (is(static_cast<const CLI::RequiredError*>(nullptr)) &&
        std::regex_match(what, m, std::regex("(\\S+) is required")))
        return Fill("缺少必需的选项 %s", {m[1]});
    // A case not worded above keeps the parser's own words after a Chinese lead.
    return "用法错误：" + what;
}

std::string NoCommandText() { return "没有给出命令（extract、merge、history、--help）"; }

std::string WarcFaultText(const std::string& file_name, const WarcFault& fault) {
    // Only the part from Fill goes through Utf8ToGbk; file_name does not, so it must already be in
    // GBK.
    return FormatS(G("文件 %s"), file_name) +
           Utf8ToGbk(Fill("，第 %s 字节处的记录：%s", {std::to_string(fault.offset), WarcReason(fault)}));
}

std::string TruncatedFileText(const std::string& file_name, std::uint64_t size_at_open, std::uint64_t size_now) {
    return FormatS(G("文件 %s 在读取时被截短"), file_name) +
           Utf8ToGbk(Fill("：打开时 %s 字节，现在 %s 字节", {std::to_string(size_at_open), std::to_string(size_now)}));
}

std::string NoSaveFormatText(const std::string& key) { return "没有这种保存格式：" + key; }

// CLI11 takes an empty string from a check as acceptance, so this reason must never be empty.
std::string NotAResolverText(const std::string& text) { return "不是 IP 地址和端口：" + text; }

}  // namespace veldrane::cli
