// The about box: product name, version, two pictures, the maker's three links and the licence.
// Made once and hidden when closed, so it keeps its place and its visited links.
#pragma once

#include "platform/shell.h"
#include "platform/ui/first_show_centring.h"

#include <wx/dialog.h>

class wxStaticBitmap;
class wxStaticText;

namespace veldrane {

class HyperlinkLabel;

class AboutBox : public wxDialog {
public:
    AboutBox(wxWindow* parent, Shell& shell);

    HyperlinkLabel* SiteLink() const { return site_link_; }
    HyperlinkLabel* SecondLink() const { return second_link_; }
    HyperlinkLabel* ContactLink() const { return contact_link_; }
    wxStaticBitmap* ProgramPicture() const { return program_picture_; }
    wxStaticBitmap* BannerPicture() const { return banner_picture_; }
    wxStaticText* Version() const { return version_; }
    wxStaticText* Licence() const { return licence_; }

    // Shows the box modally; centred on the screen the first time only.
    void ShowAbout();

private:
    HyperlinkLabel* site_link_;
    HyperlinkLabel* second_link_;
    HyperlinkLabel* contact_link_;
    wxStaticBitmap* program_picture_;
    wxStaticBitmap* banner_picture_;
    wxStaticText* version_;
    wxStaticText* licence_;
    FirstShowCentring placement_;
};

}  // namespace veldrane
