#include "app/app_messages.h"

#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

namespace veldrane {

std::string DataFolderProblemText(const FileError& e) {
    return FormatS(G("无法建立存放设置和关键词列表的文件夹“%s”："), PathForMessage(e.path)) + FileReasonText(e) +
           G("。设置和关键词列表将无法保存。");
}

std::string KeywordsNotSavedText(const std::string& path, const std::string& reason) {
    return FormatS(G("关键词列表未能保存到文件 %s"), PathForMessage(path)) + "\n" + G("原因：") + reason;
}

std::string UnfaithfulKeywordFileMessage(const std::string& path) {
    return FormatS(G("关键词文件 %s 含有无法如实显示的内容（如空字节或不是 GBK 编码的文字），"
                     "列表中显示的与文件不同。不修改列表，退出时就不会改写这个文件。"),
                   PathForMessage(path));
}

}  // namespace veldrane
