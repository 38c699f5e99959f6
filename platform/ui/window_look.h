// What every window of the program shares: the font, the icon, the pictures beside the program.
#pragma once

#include <wx/font.h>
#include <wx/iconbndl.h>

#include <string>

namespace veldrane {

// 宋体 at 12 pixels; where the desktop has no such face, a CJK face that renders the Chinese.
wxFont ProgramFont();

// The program's icon in 16 and 32 pixels (empty when the pictures are missing).
wxIconBundle ProgramIcons();

// A file of the resources folder beside the program.
std::string ResourcePath(const std::string& name);

// JPEG and PNG decoding for the pictures.
void EnsureImageHandlers();

}  // namespace veldrane
