// Open and save dialogs as the commands need them; the windows show the real ones,
// tests answer with fakes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldrane {

struct FileDialogSpec {
    std::string title;        // GBK
    std::string filter;       // GBK, "label|pattern|label|pattern...", the first entry selected
    std::string default_ext;  // without the dot, added to a name typed without one; "" for none
    std::string folder;       // initial folder, file-system bytes; "" leaves it to the dialog
    std::string file_name;    // initial name, file-system bytes
};

struct SaveChoice {
    std::string path;
    std::size_t type = 0;  // the filter entry chosen, from 0
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Asks before replacing an existing file. nullopt when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) = 0;
    // The same, saying which file type was chosen; a name typed without extension gets that
    // type's extension (TypeExtension). Where only the first type can be chosen, the above.
    virtual std::optional<SaveChoice> ChooseSaveFileOfType(const FileDialogSpec& spec) {
        std::optional<std::string> path = ChooseSaveFile(spec);
        if (!path) return std::nullopt;
        return SaveChoice{std::move(*path), 0};
    }
    // Several files at once; folder and files must exist. nullopt when cancelled.
    virtual std::optional<std::vector<std::string>> ChooseOpenFiles(const FileDialogSpec& spec) = 0;
};

// The extension of filter entry `type`: its pattern's own ("*.csv" gives "csv"), or
// `default_ext` for a pattern such as "*.*".
std::string TypeExtension(const FileDialogSpec& spec, std::size_t type);

// A file name typed without extension gets `default_ext` ("" adds nothing).
std::string WithDefaultExtension(const std::string& path, const std::string& default_ext);

}  // namespace veldrane
