#include "platform/file_messages.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <cerrno>

namespace veldrane {
namespace {

bool AccessRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The settings file's first line: "File access denied" for a refused access, else "I/O error %d".
std::string IoErrorMessage(int err) {
    if (AccessRefused(err)) return "File access denied";
    return "I/O error " + std::to_string(err);
}

// The first line: the texts users and their scripts have always seen, kept byte for byte.
std::string FirstLine(const FileError& e) {
    if (e.as_io_error) return IoErrorMessage(e.err);
    switch (e.action) {
        case FileAction::Open: return FormatS("Cannot open file %s", PathForMessage(e.path));
        case FileAction::Read: return "Stream read error";
        case FileAction::Create: return FormatS("Cannot create file %s", PathForMessage(e.path));
        case FileAction::Write: break;
    }
    return "Stream write error";
}

const std::string& Verb(FileAction action) {
    switch (action) {
        case FileAction::Open: return G("打开");
        case FileAction::Read: return G("读取");
        case FileAction::Create: return G("创建");
        case FileAction::Write: break;
    }
    return G("写入");
}

std::string Quoted(const std::string& path) { return G("“") + PathForMessage(path) + G("”"); }

}  // namespace

std::string ErrnoReasonText(int err) {
    switch (err) {
        case ENOSPC: return G("磁盘空间不足");
        case EDQUOT: return G("超出了磁盘配额");
        case EROFS: return G("文件系统是只读的");
        case EACCES: return G("没有权限");
        case EPERM: return G("不允许这样操作");
        case EBUSY: return G("文件正忙");
        case ETXTBSY: return G("文件正作为程序运行");
        case ENOENT: return G("文件或文件夹不存在");
        case EISDIR: return G("这是一个文件夹，不是文件");
        case ENOTDIR: return G("路径中有一部分不是文件夹");
        case ELOOP: return G("符号链接太多或成环");
        case ENAMETOOLONG: return G("文件名太长");
        case EMFILE: return G("本程序打开的文件太多");
        case ENFILE: return G("系统打开的文件太多");
        case EIO: return G("磁盘或设备读写出错");
        case EFBIG: return G("文件太大");
        case EXDEV: return G("不能跨文件系统操作");
        case ENOMEM: return G("内存不足");
        default: break;
    }
    return FormatS(G("系统错误（错误号 %s）"), std::to_string(err));
}

std::string FileReasonText(const FileError& e) {
    switch (e.refusal) {
        case FileRefusal::None: break;
        case FileRefusal::NotRegular:
            if (e.err == EISDIR) break;
            return G("不是普通文件（是管道、设备或类似的东西）");
        case FileRefusal::HardLinked: return G("文件还有其他硬链接，替换它会使这些链接与它分开");
        case FileRefusal::TooLarge: return ErrnoReasonText(EFBIG);
    }
    return ErrnoReasonText(e.err);
}

std::string FileErrorText(const FileError& e) {
    const bool names_file = !e.as_io_error && (e.action == FileAction::Open || e.action == FileAction::Create);
    const std::string reason = FileReasonText(e);
    if (names_file) return FirstLine(e) + "\n" + G("原因：") + reason;
    return FirstLine(e) + "\n" + Verb(e.action) + G("文件") + Quoted(e.path) + G("时出错：") + reason;
}

std::string FileErrorLine(const FileError& e) {
    const std::string reason = FileReasonText(e);
    if (e.action == FileAction::Open || e.action == FileAction::Create)
        return G("无法") + Verb(e.action) + G("文件") + Quoted(e.path) + G("：") + reason;
    return Verb(e.action) + G("文件") + Quoted(e.path) + G("时出错：") + reason;
}

std::string StandardStreamErrorLine(FileAction action, int err) {
    const bool input = action == FileAction::Open || action == FileAction::Read;
    return Verb(input ? FileAction::Read : FileAction::Write) + (input ? G("标准输入") : G("标准输出")) +
           G("时出错：") + ErrnoReasonText(err);
}

}  // namespace veldrane
