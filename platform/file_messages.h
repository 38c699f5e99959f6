// Every text the program shows for a failed file operation, in one place. All GBK.
#pragma once

#include "platform/file_error.h"

#include <string>

namespace veldrane {

// The error box's text for a file failure. Its first line is the text the program has always
// shown there: "Cannot open file %s", "Stream read error", "Cannot create file %s",
// "Stream write error", or for the settings file "File access denied" (a refused access) or
// "I/O error %d". A second line gives the reason in Chinese and names the file where the
// first line does not.
std::string FileErrorText(const FileError& e);

// The same failure as one Chinese line, for places that owe no English text (the companion,
// the program's own messages): 无法打开文件“%s”：<reason>.
std::string FileErrorLine(const FileError& e);

// The companion's standard input (Open, Read) or output (Create, Write) failed, in one
// Chinese line: 读取标准输入时出错：<reason>.
std::string StandardStreamErrorLine(FileAction action, int err);

// Why the file failed, in Chinese: the program's refusal, or the errno in words.
std::string FileReasonText(const FileError& e);

// An errno value in words: 磁盘空间不足, 文件系统是只读的... and for others the number.
std::string ErrnoReasonText(int err);

}  // namespace veldrane
