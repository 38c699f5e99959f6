/*
 * Builds a modal dialog whose pictures, texts, links and OK button stand at fixed positions on one
 * panel. The constructor creates the controls once and keeps pointers to those the accessors hand
 * out, while their wxWidgets parents own and destroy them. ShowAbout can then run repeatedly,
 * since it only places, focuses and shows what already exists.
 */
#include "tools/ui/about_box.h"

#include "platform/product_info.h"
#include "platform/ui/hyperlink_label.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "platform/ui/window_look.h"
#include "platform/version.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace veldrane {

namespace {

// The pictures are decoded by the JPEG handler; a missing file leaves an empty picture.
wxBitmap LoadPicture(const char* name) {
    // The handlers must be registered before LoadFile, which looks for its JPEG decoder among
    // them.
    EnsureImageHandlers();
    const wxString path = PathToWx(ResourcePath(name));
    wxImage image;
    // wxImage reports a file it cannot open through wxLog, which may pop up a message; checking
    // first keeps a missing picture quiet.
    if (!wxFileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_JPEG)) return wxBitmap();
    return wxBitmap(image);
}

wxStaticBitmap* Picture(wxWindow* parent, const char* name, const wxPoint& pos, const char* widget_name) {
    const wxBitmap bitmap = LoadPicture(name);
    // An invalid bitmap has no size to ask for, so the default size stands in. The control is
    // created either way.
    auto* picture = new wxStaticBitmap(parent, wxID_ANY, bitmap, pos, bitmap.IsOk() ? bitmap.GetSize() : wxDefaultSize);
    picture->SetName(widget_name);
    return picture;
}

}  // namespace

AboutBox::AboutBox(wxWindow* parent, Shell& shell)
    : wxDialog(parent, wxID_ANY, Tr("关于本软件"), wxDefaultPosition, wxSize(280, 217),
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxSTAY_ON_TOP) {
    SetName("TForm2");
    SetFont(ProgramFont());
    SetIcons(ProgramIcons());

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME);
    panel->SetName("Panel1");
    // The sizer holds the panel alone and stretches it with the dialog; the controls on the panel
    // keep their places.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    SetSizer(sizer);

    program_picture_ = Picture(panel, "about-icon.jpg", wxPoint(20, 8), "ProgramIcon");

    auto* product = new wxStaticText(panel, wxID_ANY, Tr("岚雀电邮搜索器"), wxPoint(112, 16));
    product->SetName("ProductName");
    product->SetFont(ProgramFont().Bold());
    product->SetForegroundColour(*wxBLUE);

    version_ = new wxStaticText(panel, wxID_ANY, wxString("Ver ") + kVersionShort, wxPoint(216, 14));
    version_->SetName("Version");
    version_->SetFont(wxFont(wxFontInfo(wxSize(0, 13)).FaceName("Arial")));
    // If no valid font came from the Arial request, a sans-serif one of the same 13-pixel height
    // is used.
    if (!version_->GetFont().IsOk()) version_->SetFont(wxFont(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS)));
    version_->SetForegroundColour(*wxBLUE);

    banner_picture_ = Picture(panel, "about-banner.jpg", wxPoint(20, 64), "Image1");

    site_link_ =
        new HyperlinkLabel(panel, ToWx(AboutSiteLink().caption), AboutSiteLink().target, shell, wxPoint(16, 88));
    site_link_->SetName("cwHyperLink1");
    second_link_ =
        new HyperlinkLabel(panel, ToWx(AboutSecondLink().caption), AboutSecondLink().target, shell, wxPoint(16, 108));
    // The numbers in these names do not follow the order on screen: the middle link is 3, the last
    // one 2.
    second_link_->SetName("cwHyperLink3");
    contact_link_ =
        new HyperlinkLabel(panel, ToWx(AboutContactLink().caption), AboutContactLink().target, shell, wxPoint(16, 130));
    contact_link_->SetName("cwHyperLink2");

    // Below the links, left of the OK button: the one free spot that moves nothing else.
    licence_ = new wxStaticText(panel, wxID_ANY, TrGbk(LicenceLine()), wxPoint(16, 160));
    licence_->SetName("Licence");
    licence_->SetToolTip(TrGbk(CopyrightLine()));

    // Placed on the panel rather than over it: the same spot, and GTK draws no overlap.
    auto* ok = new wxButton(panel, wxID_OK, Tr("确 定"), wxPoint(207, 156), wxSize(50, 25));
    ok->SetName("OKButton");
    ok->SetDefault();
    // With no Cancel button in the box, wxWidgets sends Escape to the affirmative button as well.
    SetAffirmativeId(wxID_OK);

    SetSize(wxSize(280, 217));
}

void AboutBox::ShowAbout() {
    placement_.BeforeShow(*this);
    // The box is reused, so focus could otherwise still be where it was at the last closing.
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
    ShowModal();
}

}  // namespace veldrane
