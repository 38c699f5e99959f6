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

namespace {
std::optional<std::string> ReadKeywordFile(const std::string& path) {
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
}  // namespace

std::optional<std::string> LoadKeywordFile(const std::string& path) {
    std::optional<std::string> data = ReadKeywordFile(path);
    if (data) *data = NormalizeLineBreaks(*data);
    return data;
}

std::optional<std::string> KeptKeywordFile::Load(const std::string& path) {
    state_ = State::Unreadable;
    std::optional<std::string> bytes = ReadKeywordFile(path);
    if (!bytes) {
        state_ = State::Missing;
        return std::nullopt;
    }
    state_ = State::Read;
    bytes_ = std::move(*bytes);
    return NormalizeLineBreaks(bytes_);
}

void KeptKeywordFile::Shown(const std::string& editor_text) { shown_ = editor_text; }

bool KeptKeywordFile::Faithful() const { return state_ != State::Read || shown_ == NormalizeLineBreaks(bytes_); }

std::optional<std::string> KeptKeywordFile::TextToSave(const std::string& editor_text) const {
    if (state_ == State::Missing || editor_text != shown_) return editor_text;
    if (state_ == State::Read && Faithful()) return bytes_;
    return std::nullopt;
}

std::optional<AppError> KeptKeywordFile::SaveAtExit(const std::string& path,
                                                    const std::string& editor_text) const noexcept {
    const bool edited = editor_text != shown_;
    try {
        const std::optional<std::string> text = TextToSave(editor_text);
        if (!text) return std::nullopt;
        const WriteResult r = ReplaceFileAtomically(path, *text);
        // Only an edited list is work the user loses; an unchanged one is still what the file holds.
        if (r || !edited) return std::nullopt;
        const FileError e = FileErrorOf(r, path);
        return AppError(KeywordsNotSavedText(path, FileReasonText(e)), e);
    } catch (...) {
        // Called while the window goes away, where a throw would end the program.
        if (!edited) return std::nullopt;
        try {
            return AppError(KeywordsNotSavedText(path, ErrnoReasonText(ENOMEM)));
        } catch (...) {
            return std::nullopt;
        }
    }
}

std::optional<AppError> SaveKeywordFile(const std::string& path, std::string_view text) {
    const WriteResult r = ReplaceFileAtomically(path, text);
    if (r) return std::nullopt;
    return AppError(FileErrorOf(r, path));
}

}  // namespace veldrane
