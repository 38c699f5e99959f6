// The program's own modal boxes, so that captions and button texts are the same on every
// desktop language, and the real AppDialogs built from them and the file dialogs.
#pragma once

#include "platform/app_dialogs.h"

#include <wx/artprov.h>
#include <wx/dialog.h>

#include <memory>
#include <vector>

class wxTextCtrl;

namespace veldrane {

struct BoxButton {
    int id;
    wxString label;  // "&" marks the access key
};

// A message box centred on the screen. The title bar's close box ends it with
// `close_id`, Escape with `escape_id`; `default_id` is pressed by Enter.
class MessageBoxDialog : public wxDialog {
public:
    MessageBoxDialog(wxWindow* parent, const wxString& caption, const wxArtID& icon, const wxString& text,
                     const std::vector<BoxButton>& buttons, int default_id, int escape_id, int close_id);
    // What the title bar's close box ends it with.
    int CloseId() const { return close_id_; }

private:
    int close_id_;
};

std::unique_ptr<MessageBoxDialog> MakeConfirmBox(wxWindow* parent, const std::string& text);
std::unique_ptr<MessageBoxDialog> MakeErrorBox(wxWindow* parent, const std::string& text);
std::unique_ptr<MessageBoxDialog> MakeInformationBox(wxWindow* parent, const std::string& text);
std::unique_ptr<MessageBoxDialog> MakePlainMessageBox(wxWindow* parent, const std::string& text);

// A file dialog's title and type list as it shows them: the labels in the interface's
// language, the patterns as they are.
wxString FileDialogTitle(const FileDialogSpec& spec);
wxString FileDialogFilter(const FileDialogSpec& spec);

// One-line text input with "确定" and "取消".
class InputLineDialog : public wxDialog {
public:
    InputLineDialog(wxWindow* parent, const std::string& caption, const std::string& prompt,
                    const std::string& initial);
    std::string Value() const;

private:
    wxTextCtrl* field_;
};

class WxDialogs : public AppDialogs {
public:
    // Boxes belong to the program's top window when there is one.
    WxDialogs() = default;

    void ShowInformation(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> InputLine(const std::string& caption, const std::string& prompt,
                                         const std::string& initial) override;
    ConfirmAnswer Confirm(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) override;
    std::optional<SaveChoice> ChooseSaveFileOfType(const FileDialogSpec& spec) override;
    std::optional<std::vector<std::string>> ChooseOpenFiles(const FileDialogSpec& spec) override;

private:
    // With `typed_ext`, a name typed without extension gets the chosen type's.
    std::optional<SaveChoice> ChooseSave(const FileDialogSpec& spec, bool typed_ext);
};

}  // namespace veldrane
