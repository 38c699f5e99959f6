#include "app/persistence_files.h"

#include "app/app_messages.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/proxy_setting.h"
#include "platform/text.h"
#include "search/engine_catalogue.h"
#include "search/interval_field.h"
#include "search/poll_interval.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace veldrane {

namespace {
constexpr char kNoRepeatsOn[] = "qcyes";
constexpr char kNoRepeatsOff[] = "qcno";
}  // namespace

std::string FormatSettings(const SettingsValues& values) {
    std::string text = JoinCrLf({values.engine_text, std::to_string(values.stored_line),
                                 values.no_repeats ? kNoRepeatsOn : kNoRepeatsOff, std::to_string(values.interval)});
    if (!values.pause_on_block_pages) text += JoinCrLf({kBlockPauseOff});
    if (!values.proxy_line.empty()) text += JoinCrLf({values.proxy_line});
    if (!values.jitter_line.empty()) text += JoinCrLf({values.jitter_line});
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

namespace {

// The optional lines after the four. A line that is none of them is passed over, as any
// further line always was; one that names a key but is faulty is told.
class OptionalLines {
public:
    explicit OptionalLines(SettingsTarget& target) : target_(target) {}

    void Read(int number, const std::string& line) {
        if (line == kBlockPauseOff) {
            pause_on_block_pages_ = false;
            return;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        // A key in capitals is still meant as the key: read rather than passed over unnoticed.
        std::string key(TrimBlanks(std::string_view(line).substr(0, equals)));
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const std::string_view value = TrimBlanks(std::string_view(line).substr(equals + 1));
        if (key == kProxyKey) ReadProxy(number, line, value);
        else if (key == kJitterKey) ReadJitter(number, line, value);
    }

    // Everything read goes to the target, a setting without its line too.
    void Apply() {
        target_.SetPauseOnBlockPages(pause_on_block_pages_);
        target_.SetProxy(proxy_line_, proxy_);
        target_.SetJitter(jitter_line_, jitter_);
    }

    std::optional<AppError> Problem(const std::string& path) const {
        if (faults_.empty()) return std::nullopt;
        return AppError(SettingsLinesProblemText(path, faults_));
    }

private:
    bool Again(int number, const char* key, bool seen) {
        if (seen) faults_.push_back(RepeatedSettingLineFault(number, key));
        return seen;
    }

    void ReadProxy(int number, const std::string& line, std::string_view value) {
        if (Again(number, kProxyKey, proxy_seen_)) return;
        proxy_seen_ = true;
        proxy_line_ = line;  // kept as written, so that a faulty line is not lost at the next save
        const ProxyParse parse = ParseProxySetting(value);
        if (parse.route) proxy_ = *parse.route;
        else faults_.push_back(ProxySettingLineFault(number, parse.problem));
    }

    void ReadJitter(int number, const std::string& line, std::string_view value) {
        if (Again(number, kJitterKey, jitter_seen_)) return;
        jitter_seen_ = true;
        jitter_line_ = line;
        if (const auto percent = ParseJitterPercent(value)) jitter_ = *percent;
        else faults_.push_back(JitterSettingLineFault(number, kJitterMaxPercent));
    }

    SettingsTarget& target_;
    bool pause_on_block_pages_ = true;
    bool proxy_seen_ = false;
    bool jitter_seen_ = false;
    std::string proxy_line_;
    ProxyRoute proxy_;
    std::string jitter_line_;
    std::int32_t jitter_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace

std::optional<AppError> LoadSettings(const std::string& path, SettingsTarget& target) {
    std::string data;
    // Bytes after the optional lines are never read.
    const ReadResult r = ReadFileHead(path, &data, 4 + kOptionalSettingLines);
    if (r.failure == ReadFailure::Open && r.err == ENOENT) return std::nullopt;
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
    OptionalLines optional(target);
    for (std::size_t i = 0; i < kOptionalSettingLines; ++i) optional.Read(static_cast<int>(5 + i), reader.ReadLine());
    optional.Apply();
    return optional.Problem(path);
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
