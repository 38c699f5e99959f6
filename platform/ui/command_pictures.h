// The 16 × 16 pictures of the command buttons, from the desktop's icon theme.
// Buttons with the same caption in different windows share a picture.
#pragma once

#include <wx/bitmap.h>

namespace veldrane {

enum class CommandPicture { Search, Stop, Save, Progress, Create, Merge, HomePage, About, Exit, Use };

wxBitmap PictureFor(CommandPicture picture);

}  // namespace veldrane
