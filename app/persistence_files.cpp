#include "app/persistence_files.h"

#include "platform/file_io.h"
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
    if (r.failure == ReadFailure::NotRegular) throw AppError(FormatS("Cannot open file %s", PathForMessage(path)));
    if (!r) throw AppError(IoErrorMessage(r.err));
    SettingsLineReader reader(data);
    target.SetEngineText(reader.ReadLine());
    target.SetKeywordIndex(ParseIntOrThrow(reader.ReadLine()));
    target.SetNoRepeats(reader.ReadLine() == kNoRepeatsOn);
    target.SetInterval(ClampInterval(ParseIntOrThrow(reader.ReadLine())));
    target.SetPauseOnBlockPages(reader.ReadLine() != kBlockPauseOff);
}

void SaveProgress(const std::string& path, const SettingsValues& values) {
    WriteResult r = ReplaceFileAtomically(path, FormatSettings(values));
    if (r.failure == WriteFailure::Create || r.failure == WriteFailure::Write) throw AppError(IoErrorMessage(r.err));
    if (!r) throw AppError(WriteFailureMessage(r, path));
}

std::optional<std::string> ReadKeywordFileBytes(const std::string& path) {
    std::string data;
    int err = 0;
    if (!ReadFileBytes(path, &data, &err)) {
        if (err == ENOENT) return std::nullopt;
        throw AppError(FormatS("Cannot open file %s", PathForMessage(path)));
    }
    return data;
}

std::optional<std::string> LoadKeywordFile(const std::string& path) {
    std::optional<std::string> data = ReadKeywordFileBytes(path);
    if (data) *data = NormalizeLineBreaks(*data);
    return data;
}

bool SaveKeywordFile(const std::string& path, std::string_view text) noexcept {
    try {
        return static_cast<bool>(ReplaceFileAtomically(path, text));
    } catch (...) {
        return false;
    }
}

}  // namespace veldrane
