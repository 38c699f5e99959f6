#include "app/persistence_files.h"

#include "app/app_messages.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "search/interval_field.h"

#include <algorithm>
#include <cerrno>

namespace veldrane {

namespace {
constexpr char kNoRepeatsOn[] = "qcyes";
constexpr char kNoRepeatsOff[] = "qcno";
}  // namespace

std::string FormatSettings(const SettingsValues& values) {
    std::string text = JoinCrLf({values.engine_text, std::to_string(values.stored_line),
                                 values.no_repeats ? kNoRepeatsOn : kNoRepeatsOff, std::to_string(values.interval)});
    if (!values.pause_on_block_pages) text += JoinCrLf({kBlockPauseOff});
    return text;
}

SettingsLineReader::SettingsLineReader(std::string_view data) : data_(data) {}

std::string SettingsLineReader::ReadLine() {
    if (ended_) return "\x1A";
    std::string line;
    while (pos_ < data_.size()) {
        char c = data_[pos_++];
        if (c == '\n') return line;
        // CR before LF goes with the break; a lone CR is dropped without ending the line.
        if (c != '\r') line.push_back(c);
    }
    ended_ = true;
    return line;
}

void LoadSettings(const std::string& path, SettingsTarget& target) {
    std::string data;
    // Bytes after the fifth line (the block-page switch) are never read.
    const ReadResult r = ReadFileHead(path, &data, 5);
    if (r.failure == ReadFailure::Open && r.err == ENOENT) return;
    if (!r) {
        FileError e = FileErrorOf(r, path);
        // A folder or FIFO is named as a file that cannot be opened; the system's refusals
        // are the I/O errors the settings file has always reported.
        e.as_io_error = r.failure != ReadFailure::NotRegular;
        throw AppError(e);
    }
    SettingsLineReader reader(data);
    target.SetEngineText(reader.ReadLine());
    target.SetKeywordIndex(ParseIntOrThrow(reader.ReadLine()));
    target.SetNoRepeats(reader.ReadLine() == kNoRepeatsOn);
    target.SetInterval(ClampInterval(ParseIntOrThrow(reader.ReadLine())));
    target.SetPauseOnBlockPages(reader.ReadLine() != kBlockPauseOff);
}

void SaveProgress(const std::string& path, const SettingsValues& values) {
    const WriteResult r = ReplaceFileAtomically(path, FormatSettings(values));
    if (!r) {
        FileError e = FileErrorOf(r, path);
        e.as_io_error = r.failure == WriteFailure::Create || r.failure == WriteFailure::Write;
        throw AppError(e);
    }
}

std::optional<std::string> ReadKeywordFileBytes(const std::string& path) {
    std::string data;
    const ReadResult r = ReadFileBytes(path, &data);
    if (r.failure == ReadFailure::Open && r.err == ENOENT) return std::nullopt;
    if (!r) {
        FileError e = FileErrorOf(r, path);
        e.action = FileAction::Open;  // a failure part-way is told as one at the start, as always
        throw AppError(e);
    }
    return data;
}

std::optional<std::string> LoadKeywordFile(const std::string& path) {
    std::optional<std::string> data = ReadKeywordFileBytes(path);
    if (data) *data = NormalizeLineBreaks(*data);
    return data;
}

std::optional<AppError> SaveKeywordFile(const std::string& path, std::string_view text) {
    const WriteResult r = ReplaceFileAtomically(path, text);
    if (r) return std::nullopt;
    return AppError(FileErrorOf(r, path));
}

}  // namespace veldrane
