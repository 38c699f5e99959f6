// The keyword-list builder: category words × markers. Made once and hidden when closed,
// so its boxes keep their contents.
#pragma once

#include "platform/file_dialogs.h"
#include "platform/ui/first_show_centring.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxTextCtrl;

namespace veldrane {

class FlatButton;

class KeywordBuilderWindow : public wxDialog {
public:
    // `use_lines` appends lines (GBK) to the main keyword list in one update.
    // `program_folder` is where the save dialog starts.
    KeywordBuilderWindow(wxWindow* parent, FileDialogs& dialogs, std::string program_folder,
                         std::function<void(const std::vector<std::string>&)> use_lines);

    wxTextCtrl* Categories() const { return categories_; }
    wxTextCtrl* Markers() const { return markers_; }
    wxTextCtrl* Generated() const { return generated_; }
    FlatButton* BuildButton() const { return build_button_; }
    FlatButton* UseButton() const { return use_button_; }
    FlatButton* SaveButton() const { return save_button_; }

    // Shows the window modally; centred on the screen the first time only.
    void ShowBuilder();

private:
    void Build();
    void UseGenerated();
    void SaveGenerated();

    FileDialogs& dialogs_;
    std::string program_folder_;
    std::function<void(const std::vector<std::string>&)> use_lines_;
    wxTextCtrl* categories_;
    wxTextCtrl* markers_;
    wxTextCtrl* generated_;
    FlatButton* build_button_;
    FlatButton* use_button_;
    FlatButton* save_button_;
    FirstShowCentring placement_;
};

}  // namespace veldrane
