// The keyword file as it was read at start, and what exit does with the list: an unchanged
// list writes nothing, lines the user did not touch keep the bytes read, and neither the
// list nor a version another program wrote meanwhile is lost without a word.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace veldrane {

class AppDialogs;

// What exit would do with the list, worked out against the file as it is at that moment.
struct KeywordExitPlan {
    bool write = false;   // false: the file is left as it is
    bool edited = false;  // the user changed the list since start
    std::string text;     // GBK, CR LF breaks: what the file gets
    // 1-based lines of `text` where characters GBK cannot hold became "?".
    std::vector<std::size_t> lossy_lines;
    // Set when another program changed the file since it was read (compared by content):
    // the file's bytes now.
    std::optional<std::string> changed_on_disk;
};

class KeptKeywordFile {
public:
    // LoadKeywordFile, remembering the bytes. A file that exists but cannot be read counts
    // as one that could not be shown faithfully.
    std::optional<std::string> Load(const std::string& path);
    // The editor's text right after the loaded text was put into it: UTF-8, as the widget
    // holds it, so that characters GBK lacks are still seen for what they are.
    void Shown(const std::string& editor_utf8);
    // False when the editor gave back other text than the file's (NUL, bytes that are not GBK...).
    bool Faithful() const;
    // Reads the file at `path` as it is now to tell whether another program changed it.
    KeywordExitPlan PlanExit(const std::string& path, const std::string& editor_utf8) const;

private:
    enum class State { Missing, Read, Unreadable };
    State state_ = State::Missing;
    std::string bytes_;
    std::string shown_;  // UTF-8
};

// Where exit keeps a list it could not put into the file, and the time its copies are named by.
struct KeepingPlaces {
    std::string state_folder;  // ends in '/'; for a list the file's own folder cannot take
    std::time_t now = 0;
};

enum class ExitOutcome { Exit, Stay };

// Carries the plan out. With `ask`, the user decides: characters that would become "?",
// which version to keep when the file changed on disk (the other is kept beside it, named
// "<file>.disk-YYYYMMDD-HHMMSS" or "<file>.edited-YYYYMMDD-HHMMSS"), and whether to exit
// when the list could not be saved; every "no" or closed box is Stay. Without `ask`
// (a signal, the window going away) nothing is asked: a list that cannot go into the file
// is kept as "<file>.unsaved-YYYYMMDD-HHMMSS" beside it, or in the state folder, and the
// next start tells where (ClaimUnsavedLists).
ExitOutcome SaveKeywordListAtExit(const std::string& path, const KeywordExitPlan& plan, AppDialogs* ask,
                                  const KeepingPlaces& places) noexcept;

// The lists an exit kept without telling, in `folders` (each ending in '/'), renamed from
// ".unsaved-" to ".edited-" so that they are told once; their paths now, sorted.
std::vector<std::string> ClaimUnsavedLists(const std::vector<std::string>& folders);

}  // namespace veldrane
