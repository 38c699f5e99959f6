/*
 * Turns journal failures and counts of unsaved addresses into sentences for the user.
 * JournalFailureReason returns a fragment without a full stop, which JournalProblemMessage sets
 * between its own opening and ending. InMemory supplies the shared advice to save for the cases
 * where the list goes on without the journal.
 */
#include "app/journal_texts.h"

#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

#include <cerrno>

namespace veldrane {
namespace {

std::string InMemory() { return LG("此后找到的电邮地址只保存在列表中，请记得保存。"); }

}  // namespace

std::string JournalFailureReason(const JournalResult& r) {
    switch (r.failure) {
        case JournalFailure::None: break;
        case JournalFailure::Open:
            // An errno gives the more telling reason; the SQLite code is shown only when there is
            // none.
            if (r.err != 0) return ErrnoReasonText(r.err);
            return FormatS(LG("无法打开（SQLite %s）"), std::to_string(r.code));
        case JournalFailure::Corrupt: return LG("文件已损坏");
        case JournalFailure::Unknown: return LG("不是本程序的搜索记录文件，或由更新的版本写入");
        // A full disk is worded through ENOSPC, so it reads like the same failure on other files.
        case JournalFailure::Full: return ErrnoReasonText(ENOSPC);
        case JournalFailure::ReadOnly: return LG("文件只读");
        case JournalFailure::Busy: return LG("文件被另一个程序占用");
        case JournalFailure::Io: return FormatS(LG("读写错误（SQLite %s）"), std::to_string(r.code));
    }
    // Reached for None, which has no reason to give.
    return std::string();
}

std::string JournalProblemMessage(const JournalProblem& problem) {
    const std::string file = PathForMessage(problem.path);
    // Tested first, so a write failure is told as such whatever set_aside holds.
    if (problem.when == JournalProblem::When::Writing)
        return FormatS(LG("搜索记录文件 %s 写入失败："), file) + JournalFailureReason(problem.result) +
               LG("。搜索照常进行，") + InMemory();
    if (!problem.set_aside.empty()) {
        const std::string kept =
            FormatS(LG("搜索记录文件 %s 已损坏，已改名保存为 %s"), {file, PathForMessage(problem.set_aside)});
        // The opening already says the file was damaged, so no reason is added; in_memory only
        // decides whether a new journal took its place.
        return kept +
               (problem.in_memory ? LG("。无法新建搜索记录文件，") + InMemory() : LG("，并新建了搜索记录文件。"));
    }
    return FormatS(LG("搜索记录文件 %s 无法使用："), file) + JournalFailureReason(problem.result) + LG("。") +
           InMemory();
}

std::string OfferQuestion(std::int64_t unsaved) {
    return FormatS(LG("上次搜索找到的 %s 个电邮地址还没有保存。要把它们放回列表吗？"), std::to_string(unsaved));
}

std::string ExitQuestion(std::size_t unsaved, bool kept_in_journal) {
    std::string text = LG("确认退出岚雀电邮搜索吗?");
    // With nothing unsaved the question stands alone, without a line about zero addresses.
    if (unsaved == 0) return text;
    const std::string count = std::to_string(unsaved);
    return text + "\n" +
           FormatS(kept_in_journal ? LG("列表中有 %s 个电邮地址还没有保存，它们仍保存在搜索记录中。")
                                   : LG("列表中有 %s 个电邮地址还没有保存，退出后将会丢失。"),
                   count);
}

}  // namespace veldrane
