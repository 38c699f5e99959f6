#include "app/persistence_files.h"

#include "platform/file_io.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>

namespace veldrane {

namespace {
constexpr std::int32_t kIntervalMin = 1;
constexpr std::int32_t kIntervalMax = 1000;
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
    int err = 0;
    if (!ReadFileBytes(path, &data, &err)) {
        if (err == ENOENT) return;
        throw AppError(IoErrorMessage(err));
    }
    SettingsLineReader reader(data);
    target.SetEngineText(reader.ReadLine());
    target.SetKeywordIndex(ParseIntOrThrow(reader.ReadLine()));
    target.SetNoRepeats(reader.ReadLine() == kNoRepeatsOn);
    target.SetInterval(std::clamp(ParseIntOrThrow(reader.ReadLine()), kIntervalMin, kIntervalMax));
    target.SetPauseOnBlockPages(reader.ReadLine() != kBlockPauseOff);
}

void SaveProgress(const std::string& path, const SettingsValues& values) {
    WriteResult r = ReplaceFileAtomically(path, FormatSettings(values));
    if (!r) throw AppError(IoErrorMessage(r.err));
}

std::optional<std::string> LoadKeywordFile(const std::string& path) {
    std::string data;
    int err = 0;
    if (!ReadFileBytes(path, &data, &err)) {
        if (err == ENOENT) return std::nullopt;
        throw AppError(FormatS("Cannot open file %s", PathForMessage(path)));
    }
    return NormalizeLineBreaks(data);
}

bool SaveKeywordFile(const std::string& path, std::string_view text) noexcept {
    try {
        return static_cast<bool>(ReplaceFileAtomically(path, text));
    } catch (...) {
        return false;
    }
}

std::string NormalizeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace veldrane
