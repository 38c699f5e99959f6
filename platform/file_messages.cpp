/*
 * Turns a FileError into the GBK text shown to the user. FileErrorText puts an English first line
 * over a Chinese second one, while FileErrorLine and StandardStreamErrorLine give a single Chinese
 * line. All three end in a reason: the two that take a FileError get it from FileReasonText, which
 * looks at the program's own refusal before the errno, and the stream one goes straight to
 * ErrnoReasonText. Nothing is kept between calls.
 */
#include "platform/file_messages.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

#include <cerrno>

namespace veldrane {
namespace {

// EROFS counts as a refusal too, so a read-only file system gives "File access denied", while
// errno 28 gives "I/O error 28".
bool AccessRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The settings file's first line: "File access denied" for a refused access, else "I/O error %d".
std::string IoErrorMessage(int err) {
    if (AccessRefused(err)) return "File access denied";
    return "I/O error " + std::to_string(err);
}

// The first line: the texts users and their scripts have always seen, kept byte for byte.
std::string FirstLine(const FileError& e) {
    // Tested before the action, so with as_io_error set the line depends on the errno alone and
    // carries no path.
    if (e.as_io_error) return IoErrorMessage(e.err);
    switch (e.action) {
        case FileAction::Open: return FormatS("Cannot open file %s", PathForMessage(e.path));
        case FileAction::Read: return "Stream read error";
        case FileAction::Create: return FormatS("Cannot create file %s", PathForMessage(e.path));
        case FileAction::Write: break;
    }
    // Write lands here from its break, and so would a value outside the enum, so every path
    // returns a text.
    return "Stream write error";
}

// Whole wordings rather than a verb and its frame, so that another language can order them its own way.
std::string TroubleTemplate(FileAction action) {
    switch (action) {
        case FileAction::Open: return LG("打开文件“%s”时出错：");
        case FileAction::Read: return LG("读取文件“%s”时出错：");
        case FileAction::Create: return LG("创建文件“%s”时出错：");
        case FileAction::Write: break;
    }
    return LG("写入文件“%s”时出错：");
}

std::string FailureTemplate(FileAction action) {
    return action == FileAction::Create ? LG("无法创建文件“%s”：") : LG("无法打开文件“%s”：");
}

}  // namespace

std::string ErrnoReasonText(int err) {
    switch (err) {
        case ENOSPC: return LG("磁盘空间不足");
        case EDQUOT: return LG("超出了磁盘配额");
        case EROFS: return LG("文件系统是只读的");
        case EACCES: return LG("没有权限");
        case EPERM: return LG("不允许这样操作");
        case EBUSY: return LG("文件正忙");
        case ETXTBSY: return LG("文件正作为程序运行");
        case ENOENT: return LG("文件或文件夹不存在");
        case EISDIR: return LG("这是一个文件夹，不是文件");
        case ENOTDIR: return LG("路径中有一部分不是文件夹");
        case ELOOP: return LG("符号链接太多或成环");
        case ENAMETOOLONG: return LG("文件名太长");
        case EMFILE: return LG("本程序打开的文件太多");
        case ENFILE: return LG("系统打开的文件太多");
        case EIO: return LG("磁盘或设备读写出错");
        case EFBIG: return LG("文件太大");
        case EXDEV: return LG("不能跨文件系统操作");
        case ENOMEM: return LG("内存不足");
        default: break;
    }
    // An errno without a case above still reaches the user as its number, which can be looked up.
    return FormatS(LG("系统错误（错误号 %s）"), std::to_string(err));
}

std::string FileReasonText(const FileError& e) {
    switch (e.refusal) {
        case FileRefusal::None: break;
        case FileRefusal::NotRegular:
            // A folder is also refused as NotRegular, but EISDIR has a clearer wording of its own
            // in ErrnoReasonText.
            if (e.err == EISDIR) break;
            return LG("不是普通文件（是管道、设备或类似的东西）");
        case FileRefusal::HardLinked: return LG("文件还有其他硬链接，替换它会使这些链接与它分开");
        // The errno is set here rather than taken from e.err, so the wording holds whatever the
        // caller stored.
        case FileRefusal::TooLarge: return ErrnoReasonText(EFBIG);
    }
    return ErrnoReasonText(e.err);
}

std::string FileErrorText(const FileError& e) {
    // Tells whether FirstLine already holds the path. If not, the second line must name the file
    // through TroubleTemplate, or the user would not learn which one failed.
    const bool names_file = !e.as_io_error && (e.action == FileAction::Open || e.action == FileAction::Create);
    const std::string reason = FileReasonText(e);
    if (names_file) return FirstLine(e) + "\n" + LG("原因：") + reason;
    return FirstLine(e) + "\n" + FormatS(TroubleTemplate(e.action), PathForMessage(e.path)) + reason;
}

std::string FileErrorLine(const FileError& e) {
    const std::string reason = FileReasonText(e);
    // as_io_error plays no part here: both templates name the file.
    if (e.action == FileAction::Open || e.action == FileAction::Create)
        return FormatS(FailureTemplate(e.action), PathForMessage(e.path)) + reason;
    return FormatS(TroubleTemplate(e.action), PathForMessage(e.path)) + reason;
}

std::string StandardStreamErrorLine(FileAction action, int err) {
    const bool input = action == FileAction::Open || action == FileAction::Read;
    return (input ? LG("读取标准输入时出错：") : LG("写入标准输出时出错：")) + ErrnoReasonText(err);
}

}  // namespace veldrane
