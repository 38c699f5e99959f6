#include "app/kept_keyword_file.h"

#include "app/app_messages.h"
#include "app/data_folder.h"
#include "app/persistence_files.h"
#include "platform/app_dialogs.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <unordered_map>

namespace veldrane {

namespace {

constexpr char kDiskCopy[] = ".disk-";
constexpr char kEditedCopy[] = ".edited-";
constexpr char kUnsavedCopy[] = ".unsaved-";

enum class DiskState { Missing, Read, Unreadable };

DiskState ReadNow(const std::string& path, std::string* bytes) {
    const ReadResult r = ReadFileBytes(path, bytes);
    if (r) return DiskState::Read;
    return r.failure == ReadFailure::Open && r.err == ENOENT ? DiskState::Missing : DiskState::Unreadable;
}

std::size_t CountQuestionMarks(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
}

std::string Stamp(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// `base`, or `base`-2, -3... when a copy of that name is there already.
std::string FreeName(const std::string& base) {
    std::string name = base;
    for (int n = 2; FileExists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string CopyName(const std::string& path, const char* kind, const KeepingPlaces& places) {
    return FreeName(path + kind + Stamp(places.now));
}

std::string NotSavedText(const std::string& path, const WriteResult& r) {
    return KeywordsNotSavedText(path, FileReasonText(FileErrorOf(r, path)));
}

// Asked after a failed save: only "yes" leaves without the list.
ExitOutcome ExitWithoutSaving(AppDialogs& ask, const std::string& why) {
    return ask.Confirm(ExitWithoutSavingQuestion(why)) == ConfirmAnswer::Yes ? ExitOutcome::Exit : ExitOutcome::Stay;
}

// Nobody to ask: the list goes beside the file, or into the state folder when that fails.
// Failures are dropped: with both places refused there is no one and nowhere left to tell.
void KeepUnsaved(const std::string& path, const std::string& text, const KeepingPlaces& places) {
    if (ReplaceFileAtomically(CopyName(path, kUnsavedCopy, places), text)) return;
    if (places.state_folder.empty() || MakeFolders(places.state_folder) != 0) return;
    ReplaceFileAtomically(CopyName(places.state_folder + kKeywordFileName, kUnsavedCopy, places), text);
}

ExitOutcome KeepWithoutAsking(const std::string& path, const KeywordExitPlan& plan, const KeepingPlaces& places) {
    // What another program wrote stays in place; the list waits beside it.
    if (plan.changed_on_disk || !ReplaceFileAtomically(path, plan.text)) KeepUnsaved(path, plan.text, places);
    return ExitOutcome::Exit;
}

ExitOutcome AskAndKeep(const std::string& path, const KeywordExitPlan& plan, AppDialogs& ask,
                       const KeepingPlaces& places) {
    if (!plan.lossy_lines.empty() && ask.Confirm(LossyKeywordLinesQuestion(plan.lossy_lines)) != ConfirmAnswer::Yes)
        return ExitOutcome::Stay;
    if (plan.changed_on_disk) {
        const std::string disk_copy = CopyName(path, kDiskCopy, places);
        const std::string list_copy = CopyName(path, kEditedCopy, places);
        switch (ask.Confirm(KeywordFileChangedQuestion(path, disk_copy, list_copy))) {
            case ConfirmAnswer::Yes:
                // The file is replaced only once what it holds now is safe.
                if (const WriteResult r = ReplaceFileAtomically(disk_copy, *plan.changed_on_disk); !r)
                    return ExitWithoutSaving(
                        ask, DiskVersionNotKeptText(disk_copy, FileReasonText(FileErrorOf(r, disk_copy))));
                break;
            case ConfirmAnswer::No:
                if (const WriteResult r = ReplaceFileAtomically(list_copy, plan.text); !r)
                    return ExitWithoutSaving(ask, NotSavedText(list_copy, r));
                return ExitOutcome::Exit;
            case ConfirmAnswer::Dismissed: return ExitOutcome::Stay;
        }
    }
    if (const WriteResult r = ReplaceFileAtomically(path, plan.text); !r)
        return ExitWithoutSaving(ask, NotSavedText(path, r));
    return ExitOutcome::Exit;
}

}  // namespace

std::optional<std::string> KeptKeywordFile::Load(const std::string& path) {
    state_ = State::Unreadable;
    std::optional<std::string> bytes = ReadKeywordFileBytes(path);
    if (!bytes) {
        state_ = State::Missing;
        return std::nullopt;
    }
    state_ = State::Read;
    bytes_ = std::move(*bytes);
    return NormalizeLineBreaks(bytes_);
}

void KeptKeywordFile::Shown(const std::string& editor_utf8) { shown_ = editor_utf8; }

bool KeptKeywordFile::Faithful() const {
    return state_ != State::Read || NormalizeLineBreaks(Utf8ToGbk(shown_)) == NormalizeLineBreaks(bytes_);
}

KeywordExitPlan KeptKeywordFile::PlanExit(const std::string& path, const std::string& editor_utf8) const {
    KeywordExitPlan plan;
    plan.edited = editor_utf8 != shown_;
    std::string now;
    const DiskState disk = ReadNow(path, &now);
    const bool changed =
        disk == DiskState::Read && (state_ != State::Read || now != bytes_);  // a file gone or unreadable keeps nothing
    if (plan.edited) {
        plan.write = true;
        if (changed) plan.changed_on_disk = std::move(now);
    } else {
        // Only a first start creates the file; an unchanged list has nothing to add to one.
        plan.write = state_ == State::Missing && disk == DiskState::Missing;
    }
    if (!plan.write) return plan;

    // A line shown from the file and not touched since goes back with the bytes read, even
    // where the editor could not hold them.
    std::unordered_map<std::string, std::vector<std::string>> untouched;
    if (state_ == State::Read) {
        const std::vector<std::string> shown = SplitTextLines(shown_);
        const std::vector<std::string> read = SplitTextLines(bytes_);
        for (std::size_t i = 0; i < shown.size() && i < read.size(); ++i)
            if (Utf8ToGbk(shown[i]) != read[i]) untouched[shown[i]].push_back(read[i]);
    }
    std::unordered_map<std::string, std::size_t> next_use;
    const std::vector<std::string> lines = SplitTextLines(editor_utf8);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) plan.text += "\r\n";
        if (auto kept = untouched.find(lines[i]); kept != untouched.end()) {
            // Lines shown alike are taken in order; a copied line takes the last one's bytes.
            std::size_t& use = next_use[lines[i]];
            plan.text += kept->second[std::min(use, kept->second.size() - 1)];
            ++use;
            continue;
        }
        const std::string gbk = Utf8ToGbk(lines[i]);
        if (CountQuestionMarks(gbk) > CountQuestionMarks(lines[i])) plan.lossy_lines.push_back(i + 1);
        plan.text += gbk;
    }
    if (!lines.empty() && (editor_utf8.back() == '\n' || editor_utf8.back() == '\r')) plan.text += "\r\n";
    return plan;
}

ExitOutcome SaveKeywordListAtExit(const std::string& path, const KeywordExitPlan& plan, AppDialogs* ask,
                                  const KeepingPlaces& places) noexcept {
    if (!plan.write) return ExitOutcome::Exit;
    try {
        return ask ? AskAndKeep(path, plan, *ask, places) : KeepWithoutAsking(path, plan, places);
    } catch (...) {
        // Out of memory while the window goes away: a throw would end the program there.
        return ask ? ExitOutcome::Stay : ExitOutcome::Exit;
    }
}

std::vector<std::string> ClaimUnsavedLists(const std::vector<std::string>& folders) {
    const std::string prefix = std::string(kKeywordFileName) + kUnsavedCopy;
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        std::vector<std::string> found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : found) {
            const std::string from = folder + name;
            const std::string to = FreeName(folder + kKeywordFileName + kEditedCopy + name.substr(prefix.size()));
            kept.push_back(std::rename(from.c_str(), to.c_str()) == 0 ? to : from);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace veldrane
