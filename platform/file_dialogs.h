// Open and save dialogs as the commands need them; the windows show the real ones,
// tests answer with fakes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldrane {

struct FileDialogSpec {
    std::string title;        // GBK
    std::string filter;       // GBK, "label|pattern|label|pattern...", the first entry selected
    std::string default_ext;  // without the dot, added to a name typed without one; "" for none
    std::string folder;       // initial folder, file-system bytes; "" leaves it to the dialog
    std::string file_name;    // initial name, file-system bytes
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Asks before replacing an existing file. nullopt when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) = 0;
    // Several files at once; folder and files must exist. nullopt when cancelled.
    virtual std::optional<std::vector<std::string>> ChooseOpenFiles(const FileDialogSpec& spec) = 0;
};

// A file name typed without extension gets `default_ext` ("" adds nothing).
std::string WithDefaultExtension(const std::string& path, const std::string& default_ext);

}  // namespace veldrane
