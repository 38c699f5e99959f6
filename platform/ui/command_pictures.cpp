/*
 * Translates a command into a stock art id, which the toolkit's art provider turns into a bitmap.
 */
#include "platform/ui/command_pictures.h"

#include <wx/artprov.h>

namespace veldrane {

wxBitmap PictureFor(CommandPicture picture) {
    wxArtID id;
    // With no default case, compiler switch warnings can point out a command added without a
    // picture.
    switch (picture) {
        case CommandPicture::Search: id = wxART_FIND; break;
        case CommandPicture::Stop: id = wxART_CROSS_MARK; break;
        case CommandPicture::Save: id = wxART_FILE_SAVE; break;
        case CommandPicture::Progress: id = wxART_FILE_SAVE_AS; break;
        case CommandPicture::Create: id = wxART_NEW; break;
        case CommandPicture::Merge: id = wxART_COPY; break;
        case CommandPicture::HomePage: id = wxART_GO_HOME; break;
        case CommandPicture::About: id = wxART_INFORMATION; break;
        case CommandPicture::Exit: id = wxART_QUIT; break;
        case CommandPicture::Use: id = wxART_TICK_MARK; break;
    }
    // An id that no provider knows gives an invalid bitmap, not an error.
    return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16));
}

}  // namespace veldrane
