/*
 * Supplies the merge's texts, the fixed ones as references obtained from G.
 */
#include "tools/merge_messages.h"

#include "platform/gbk.h"
#include "platform/message_language.h"

namespace veldrane {

const std::string& MergeBusyText() { return G("数据正处理中..."); }

// Put together anew at each call, hence returned by value; a count of 12 ends the text in "12".
std::string MergeFinishedText(std::size_t count) { return LG("文件合并整理完毕！共计：") + std::to_string(count); }

const std::string& MergeCancelledText() { return G("文件合并已取消，目标文件未改动"); }

const std::string& MergeOutOfMemoryText() { return G("内存不足，文件未能合并"); }

const std::string& NoCollationText() { return G("找不到排序所需的语言数据（ICU），文件未能合并"); }

}  // namespace veldrane
