// The two files beside the program: the settings file (four lines) and the keyword file.
#pragma once

#include "app/app_messages.h"
#include "platform/text.h"
#include "search/run_ports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veldrane {

inline constexpr char kSettingsFileName[] = "veldranescan.ini";
inline constexpr char kKeywordFileName[] = "veldranebody.ini";

// Receives the settings line by line as they are read: a faulty line stops the
// reading, and what was applied before it stays applied.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual void SetEngineText(const std::string& text) = 0;
    virtual void SetKeywordIndex(std::int32_t value) = 0;
    virtual void SetNoRepeats(bool ticked) = 0;
    virtual void SetInterval(std::int32_t seconds) = 0;  // already brought into 1..1000
    // A fifth line kBlockPauseOff turns off the run's pause on verification pages.
    virtual void SetPauseOnBlockPages(bool) {}
};

// The optional fifth line, read after the four: the run goes on past verification pages.
inline constexpr char kBlockPauseOff[] = "blockpause=off";

// What the settings writer puts into the four lines (the run's progress); a fifth line
// kBlockPauseOff while pause_on_block_pages is false.
using SettingsValues = RunProgress;

std::string FormatSettings(const SettingsValues& values);

// The settings file's own line reader: LF or CR LF end a line, a lone CR is dropped,
// reads past the end give "" for the line that meets it and "\x1A" after that.
class SettingsLineReader {
public:
    explicit SettingsLineReader(std::string_view data);
    std::string ReadLine();

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

// Missing file: nothing happens. Errors throw AppError: the file's failure when it cannot be
// read (an I/O error; a folder or FIFO cannot be opened), "'%s' is not a valid integer
// value" for a faulty line 2 or 4.
void LoadSettings(const std::string& path, SettingsTarget& target);

// Writes the four lines (and the fifth when pausing is off) atomically. Failure: AppError with
// the file's failure (an I/O error unless the file is refused), and the old file stays whole.
void SaveProgress(const std::string& path, const SettingsValues& values);

// The run's progress kept in the settings file at `path`.
class SettingsFileStore : public ProgressStore {
public:
    explicit SettingsFileStore(std::string path) : path_(std::move(path)) {}
    void Save(const RunProgress& progress) override { SaveProgress(path_, progress); }

private:
    std::string path_;
};

// nullopt when the file does not exist. Lone CR and lone LF become CR LF.
// A file that exists but cannot be read: AppError with the file's failure to open.
std::optional<std::string> LoadKeywordFile(const std::string& path);
// The same, giving the bytes as they are.
std::optional<std::string> ReadKeywordFileBytes(const std::string& path);

// Writes the keyword editor's text byte for byte, atomically. The failure, if any, is
// returned; the program's exit says nothing of it unless the list was edited (SaveKeywordListAtExit).
std::optional<AppError> SaveKeywordFile(const std::string& path, std::string_view text);

}  // namespace veldrane
