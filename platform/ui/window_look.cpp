/*
 * Supplies the font, icons and resource paths that windows share. Pictures are looked up relative
 * to the program's folder, not the working directory, and ProgramIcons registers the image
 * decoders before it loads any.
 */
#include "platform/ui/window_look.h"

#include "platform/file_io.h"
#include "platform/ui/text_bridge.h"

#include <wx/fontenum.h>
#include <wx/image.h>

namespace veldrane {

wxFont ProgramFont() {
    // The search through the installed faces runs once; later calls reuse its result.
    static const wxString face = [] {
        // SimSun first, then the Song-style CJK face closest to it, then a plain CJK face.
        for (const wxString& candidate : {wxString::FromUTF8("宋体"), wxString("SimSun"), wxString("NSimSun"),
                                          wxString("Noto Serif CJK SC"), wxString("Noto Sans CJK SC")}) {
            if (wxFontEnumerator::IsValidFacename(candidate)) return candidate;
        }
        return wxString();
    }();
    wxFontInfo info(wxSize(0, 12));
    // With no candidate installed the face is left open and the toolkit picks one.
    if (!face.empty()) info.FaceName(face);
    return wxFont(info);
}

std::string ResourcePath(const std::string& name) { return ProgramFolder() + "resources/" + name; }

void EnsureImageHandlers() {
    // The check lets this be called repeatedly without adding a handler twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

wxIconBundle ProgramIcons() {
    EnsureImageHandlers();
    wxIconBundle icons;
    for (const char* name : {"veldranescan-16.png", "veldranescan-32.png"}) {
        const wxString path = PathToWx(ResourcePath(name));
        wxImage image;
        // Tested first because LoadFile logs an error for a missing file; that size is just left
        // out of the bundle.
        if (wxFileExists(path) && image.LoadFile(path, wxBITMAP_TYPE_PNG)) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            icons.AddIcon(icon);
        }
    }
    return icons;
}

}  // namespace veldrane
