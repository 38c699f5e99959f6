/*
 * Runs a dialog in which text flows from two input boxes into a generated box, and from there to
 * the main keyword list or to a file. Build overwrites the generated box; the other two actions
 * read whatever it holds at that moment, the user's own edits included. Text is converted at each
 * crossing between the controls and the keyword helpers. The FileDialogs object is held by
 * reference and must outlive the window.
 */
#include "tools/ui/keyword_builder_window.h"

#include "platform/ui/command_pictures.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "platform/ui/window_look.h"
#include "tools/keyword_builder.h"
#include "tools/keyword_list_file.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace veldrane {

namespace {

wxTextCtrl* Box(wxWindow* parent, const char* name, const char* initial_utf8, const wxPoint& pos, const wxSize& size) {
    // Without wrapping, each row on screen is one line of the list.
    auto* box = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(initial_utf8), pos, size,
                               wxTE_MULTILINE | wxTE_DONTWRAP | wxVSCROLL);
    box->SetName(name);
    return box;
}

void Label(wxWindow* parent, const char* name, const char* text_utf8, const wxPoint& pos) {
    // The parent window owns the label, so the pointer need not be kept.
    new wxStaticText(parent, wxID_ANY, Tr(text_utf8), pos, wxDefaultSize, 0, name);
}

}  // namespace

KeywordBuilderWindow::KeywordBuilderWindow(wxWindow* parent, FileDialogs& dialogs, std::string program_folder,
                                           std::function<void(const std::vector<std::string>&)> use_lines)
    : wxDialog(parent, wxID_ANY, Tr("创建关键词列表文件"), wxDefaultPosition, wxSize(318, 263),
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
      dialogs_(dialogs), program_folder_(std::move(program_folder)), use_lines_(std::move(use_lines)) {
    SetName("TForm3");
    SetFont(ProgramFont());
    SetIcons(ProgramIcons());

    Label(this, "Label1", "产品分类词语", wxPoint(40, 8));
    Label(this, "Label2", "定向搜索标志", wxPoint(200, 8));
    // The starting texts end in a line break, which adds no further line: four categories and four
    // markers give 16 lines at the first Build.
    categories_ = Box(this, "Memo1", "广州 服装\n广州 服饰\n广州 制衣\n广州 时装\n", wxPoint(8, 24), wxSize(137, 65));
    markers_ = Box(this, "Memo2", "mail：\n邮箱：\n信箱：\n邮件：\n", wxPoint(168, 24), wxSize(137, 65));
    Label(this, "Label3", "生成搜索关键词列表文件内容", wxPoint(72, 104));
    generated_ = Box(this, "Memo3", "", wxPoint(8, 120), wxSize(297, 73));

    build_button_ = new FlatButton(this, wxID_ANY, Tr("创建"), PictureFor(CommandPicture::Create), wxPoint(40, 204),
                                   wxSize(65, 25));
    build_button_->SetName("SpeedButton2");
    use_button_ =
        new FlatButton(this, wxID_ANY, Tr("启用"), PictureFor(CommandPicture::Use), wxPoint(120, 203), wxSize(65, 25));
    use_button_->SetName("SpeedButton3");
    save_button_ =
        new FlatButton(this, wxID_ANY, Tr("保存"), PictureFor(CommandPicture::Save), wxPoint(200, 204), wxSize(65, 25));
    save_button_->SetName("SpeedButton1");

    build_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Build(); });
    use_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseGenerated(); });
    save_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveGenerated(); });

    // Escape closes it as its close box does, from any of its boxes.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees a key before the focused control does. Only a bare Escape is taken; with
        // Shift held, for example, it is passed on.
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            Close();
            return;
        }
        // Without Skip the key would stop here, and nothing could be typed into the boxes.
        event.Skip();
    });

    SetSize(wxSize(318, 263));
}

void KeywordBuilderWindow::ShowBuilder() {
    // Placing has to come first, as ShowModal returns only once the window is closed.
    placement_.BeforeShow(*this);
    ShowModal();
}

void KeywordBuilderWindow::Build() {
    // ChangeValue replaces the whole content and, unlike SetValue, sends no text-changed event.
    generated_->ChangeValue(EditorTextToWx(
        BuildKeywordText(EditorTextFromWx(categories_->GetValue()), EditorTextFromWx(markers_->GetValue()))));
}

void KeywordBuilderWindow::UseGenerated() {
    const std::vector<std::string> lines = TextBoxLines(EditorTextFromWx(generated_->GetValue()));
    // With no lines the callback is not called at all, so the main list sees no empty update.
    if (!lines.empty()) use_lines_(lines);
}

void KeywordBuilderWindow::SaveGenerated() {
    // Paints what is still pending before the save dialog opens over the window.
    Update();
    // Unlike UseGenerated, this does not turn an empty box away: the dialog still opens.
    SaveKeywordList(EditorTextFromWx(generated_->GetValue()), program_folder_, dialogs_);
}

}  // namespace veldrane
