/*
 * Puts the core's questions, notices and file choices on screen and waits for the answer. Each
 * WxDialogs call takes its owner from BoxOwner, builds a box or file dialog on it, runs it modally
 * and turns the id it ended with into a ConfirmAnswer, an optional or nothing. The Make functions
 * differ in caption, icon, buttons and ids, while MessageBoxDialog does the work they share.
 * Messages arrive as GBK and are translated on the way in; paths cross through PathToWx and
 * PathFromWx. No state is kept between calls.
 */
#include "app/ui/message_boxes.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/product_info.h"
#include "platform/text.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "platform/ui/window_look.h"

#include <algorithm>
#include <cctype>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace veldrane {

namespace {

// Looked up at each call: a static constant would be built before OnInit has chosen the interface
// language.
wxString OkLabel() { return Tr("确定"); }

// The buttons belong to `parent`; the row itself belongs to the sizer the caller adds it to. A
// `default_id` that matches no button leaves Enter without a default here.
wxSizer* ButtonRow(wxWindow* parent, const std::vector<BoxButton>& buttons, int default_id) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const BoxButton& b : buttons) {
        auto* button = new wxButton(parent, b.id, b.label);
        if (b.id == default_id) button->SetDefault();
        row->Add(button, 0, wxLEFT | wxRIGHT, 4);
    }
    return row;
}

// A message as the box shows it: a NUL inside would end the toolkit's text there, so it
// shows as the symbol for NUL.
wxString BoxText(const std::string& gbk) {
    wxString text = TrGbk(gbk);
    for (auto it = text.begin(); it != text.end(); ++it)
        if (*it == wxUniChar(0)) *it = wxUniChar(0x2400);
    return text;
}

// The letter after "&" in a button's text, upper case; 0 when it has none.
int AccessKey(const wxString& label) {
    // For "是[&Y]" the mark is at 2 and the length is 5, so the letter at 3 gives 'Y'. "确定" has no
    // mark and gives 0, as does a label that ends in "&".
    const int at = label.Find('&');
    if (at == wxNOT_FOUND || static_cast<std::size_t>(at) + 1 >= label.length()) return 0;
    const wxUniChar key = label[static_cast<std::size_t>(at) + 1];
    return key.IsAscii() ? std::toupper(static_cast<unsigned char>(key.GetValue())) : 0;
}

// Text shown as it is: "&" is no access-key mark here.
wxStaticText* PlainLabel(wxWindow* parent, const wxString& text) {
    // Created empty because the constructor would read "&" as a mnemonic; SetLabelText escapes it
    // first.
    auto* label = new wxStaticText(parent, wxID_ANY, wxString());
    label->SetLabelText(text);
    return label;
}

// The program's boxes belong to its main window while that is on screen.
wxWindow* BoxOwner() {
    // Null while the main window is hidden in the tray, and before any window exists, as when a
    // second copy tells that the data folder is in use.
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top && top->IsShown() ? top : nullptr;
}

}  // namespace

// The three ids let a caller tell the ways out apart. In the confirm box Enter gives wxID_YES,
// Escape wxID_NO and the title bar wxID_CANCEL. The handlers only end or hide the box and never
// destroy it, since the Make functions hand it out in a unique_ptr.
MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const wxString& caption, const wxArtID& icon, const wxString& text,
                                   const std::vector<BoxButton>& buttons, int default_id, int escape_id, int close_id)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      close_id_(close_id) {
    SetFont(ProgramFont());
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    // The plain message box passes an empty art id, so its text starts at the left margin.
    if (!icon.empty()) {
        body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)), 0,
                  wxRIGHT | wxALIGN_TOP, 12);
    }
    body->Add(PlainLabel(this, text), 1, wxALIGN_CENTER_VERTICAL);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(body, 1, wxALL | wxEXPAND, 14);
    all->Add(ButtonRow(this, buttons, default_id), 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(all);
    // On Escape wx presses the button with this id, so it has to be one of `buttons`.
    SetEscapeId(escape_id);
    SetAffirmativeId(default_id);
    // Each button ends the box with its own id; wx would turn the Escape button's into Cancel.
    for (const BoxButton& b : buttons) {
        // The id is captured by value: `b` refers into the caller's vector, which may be gone by
        // the time a button is pressed.
        Bind(
            wxEVT_BUTTON,
            [this, id = b.id](wxCommandEvent&) {
                if (IsModal()) EndModal(id);
                else Hide();
            },
            b.id);
    }
    // A box has no text field, so the access letter alone answers it, as Alt with it does.
    Bind(wxEVT_CHAR_HOOK, [this, buttons](wxKeyEvent& event) {
        if (event.GetModifiers() == wxMOD_NONE) {
            for (const BoxButton& b : buttons) {
                const int key = AccessKey(b.label);
                // Key codes of letters come in upper case whatever Caps Lock says, which is why
                // AccessKey raises its letter. The test for 0 passes over buttons without a mark.
                if (key && event.GetKeyCode() == key) {
                    if (IsModal()) EndModal(b.id);
                    else Hide();
                    return;
                }
            }
        }
        // Without this, Escape, Enter and Tab would stop here and never reach the dialog's own
        // handling.
        event.Skip();
    });
    if (wxWindow* def = FindWindow(default_id)) def->SetFocus();
    // Runs in place of wx's own close handler, which would press the Escape button; the confirm
    // box would then report "no" for a mere dismissal.
    Bind(wxEVT_CLOSE_WINDOW, [this, close_id](wxCloseEvent&) {
        if (IsModal()) EndModal(close_id);
        else Hide();
    });
    CentreOnScreen();
}

// No button carries wxID_CANCEL, so that result means the title bar's close box, and Confirm
// reports it as Dismissed.
std::unique_ptr<MessageBoxDialog> MakeConfirmBox(wxWindow* parent, const std::string& text) {
    return std::make_unique<MessageBoxDialog>(parent, Tr("确认"), wxART_QUESTION, BoxText(text),
                                              std::vector<BoxButton>{{wxID_YES, Tr("是[&Y]")}, {wxID_NO, Tr("否[&N]")}},
                                              wxID_YES, wxID_NO, wxID_CANCEL);
}

std::unique_ptr<MessageBoxDialog> MakeErrorBox(wxWindow* parent, const std::string& text) {
    return std::make_unique<MessageBoxDialog>(parent, ToWx(ApplicationTitle()), wxART_ERROR, BoxText(text),
                                              std::vector<BoxButton>{{wxID_OK, OkLabel()}}, wxID_OK, wxID_OK, wxID_OK);
}

std::unique_ptr<MessageBoxDialog> MakeInformationBox(wxWindow* parent, const std::string& text) {
    return std::make_unique<MessageBoxDialog>(parent, Tr("信息"), wxART_INFORMATION, BoxText(text),
                                              std::vector<BoxButton>{{wxID_OK, OkLabel()}}, wxID_OK, wxID_OK, wxID_OK);
}

std::unique_ptr<MessageBoxDialog> MakePlainMessageBox(wxWindow* parent, const std::string& text) {
    return std::make_unique<MessageBoxDialog>(parent, ToWx(ApplicationTitle()), wxArtID(), BoxText(text),
                                              std::vector<BoxButton>{{wxID_OK, OkLabel()}}, wxID_OK, wxID_OK, wxID_OK);
}

wxString FileDialogTitle(const FileDialogSpec& spec) { return TrGbk(spec.title); }

// Labels and patterns alternate between bars, and `label` flips at each one. "Text|*.txt|All|*.*"
// splits at 4, 10 and 14: "Text" and "All" are translated, "*.txt" and "*.*" copied. The order of
// the types stays, so the dialog's filter index also fits the spec in ChooseSave.
wxString FileDialogFilter(const FileDialogSpec& spec) {
    const std::string_view gbk = spec.filter;
    wxString out;
    bool label = true;
    for (std::size_t start = 0;; label = !label) {
        const std::size_t bar = gbk.find('|', start);
        const std::string_view part = gbk.substr(start, bar == std::string_view::npos ? gbk.npos : bar - start);
        out += label ? TrGbk(part) : ToWx(part);
        if (bar == std::string_view::npos) return out;
        out += '|';
        start = bar + 1;
    }
}

// Binds nothing itself: wx's default handling ends it with wxID_OK for OK, and with wxID_CANCEL
// for Cancel, Escape and the close box. The initial text is the user's own, so it is not
// translated as caption and prompt are.
InputLineDialog::InputLineDialog(wxWindow* parent, const std::string& caption, const std::string& prompt,
                                 const std::string& initial)
    : wxDialog(parent, wxID_ANY, TrGbk(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    SetFont(ProgramFont());
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(PlainLabel(this, BoxText(prompt)), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    field_ = new wxTextCtrl(this, wxID_ANY, ToWx(initial), wxDefaultPosition, wxSize(240, -1));
    all->Add(field_, 0, wxALL | wxEXPAND, 10);
    all->Add(ButtonRow(this, {{wxID_OK, OkLabel()}, {wxID_CANCEL, Tr("取消")}}, wxID_OK), 0,
             wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(all);
    // With the old text selected, the first key typed replaces it.
    field_->SelectAll();
    field_->SetFocus();
    CentreOnScreen();
}

std::string InputLineDialog::Value() const { return FromWx(field_->GetValue()); }

void WxDialogs::ShowInformation(const std::string& text) { MakeInformationBox(BoxOwner(), text)->ShowModal(); }

void WxDialogs::ShowMessage(const std::string& text) { MakePlainMessageBox(BoxOwner(), text)->ShowModal(); }

std::optional<std::string> WxDialogs::InputLine(const std::string& caption, const std::string& prompt,
                                                const std::string& initial) {
    InputLineDialog dialog(BoxOwner(), caption, prompt, initial);
    // Cancelling gives nullopt, while OK on an emptied field gives an empty string; callers can
    // tell the two apart.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.Value();
}

ConfirmAnswer WxDialogs::Confirm(const std::string& text) {
    switch (MakeConfirmBox(BoxOwner(), text)->ShowModal()) {
        case wxID_YES: return ConfirmAnswer::Yes;
        case wxID_NO: return ConfirmAnswer::No;
        // Takes in wxID_CANCEL from the close box and whatever else might end the box, so only a
        // real "yes" counts as Yes.
        default: return ConfirmAnswer::Dismissed;
    }
}

void WxDialogs::ShowError(const std::string& text) { MakeErrorBox(BoxOwner(), text)->ShowModal(); }

std::optional<std::string> WxDialogs::ChooseSaveFile(const FileDialogSpec& spec) {
    std::optional<SaveChoice> choice = ChooseSave(spec, false);
    if (!choice) return std::nullopt;
    return std::move(choice->path);
}

std::optional<SaveChoice> WxDialogs::ChooseSaveFileOfType(const FileDialogSpec& spec) { return ChooseSave(spec, true); }

std::optional<SaveChoice> WxDialogs::ChooseSave(const FileDialogSpec& spec, bool typed_ext) {
    wxFileDialog dialog(BoxOwner(), FileDialogTitle(spec), PathToWx(spec.folder), PathToWx(spec.file_name),
                        FileDialogFilter(spec), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dialog.SetFilterIndex(0);
    // Refusing to replace a file leads back to the file dialog; only cancelling that dialog gives
    // up the save.
    for (;;) {
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        // A negative index, meaning no type chosen, counts as the first type; cast unchecked it
        // would become a huge number.
        const auto type = static_cast<std::size_t>(std::max(dialog.GetFilterIndex(), 0));
        const std::string typed = PathFromWx(dialog.GetPath());
        // With a .txt type, "/tmp/list" becomes "/tmp/list.txt". If that file exists, the question
        // below is asked, and both "no" and closing it start another round. A name that already
        // had its extension comes back equal to `typed` and is not asked about twice.
        const std::string path = WithDefaultExtension(typed, typed_ext ? TypeExtension(spec, type) : spec.default_ext);
        // The dialog asked about the name as typed; the added extension may name another file.
        if (path == typed || !FileExists(path) ||
            Confirm(FormatS(LG("%s 已存在。\n要替换它吗?"), PathForMessage(path))) == ConfirmAnswer::Yes) {
            return SaveChoice{path, type};
        }
    }
}

std::optional<std::vector<std::string>> WxDialogs::ChooseOpenFiles(const FileDialogSpec& spec) {
    wxFileDialog dialog(BoxOwner(), FileDialogTitle(spec), PathToWx(spec.folder), PathToWx(spec.file_name),
                        FileDialogFilter(spec), wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    // With wxFD_MULTIPLE the choice has to be read through GetPaths; GetPath serves single
    // selection only.
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::vector<std::string> chosen;
    for (const wxString& p : paths) chosen.push_back(PathFromWx(p));
    return chosen;
}

}  // namespace veldrane
