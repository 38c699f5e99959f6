// Keyword files of any bytes: reading gives CR LF breaks only and keeps every line,
// and the writer puts back exactly the text it is given.
#include "app/persistence_files.h"
#include "fuzz/fuzz_check.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzz::Require;

bool OnlyCrLfBreaks(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

void CheckWrittenBack(const std::string& path, std::string_view text) {
    Require(!veldrane::SaveKeywordFile(path, text), "keyword file not written");
    std::string back;
    Require(static_cast<bool>(veldrane::ReadFileBytes(path, &back)), "keyword file not readable after writing");
    Require(back == text, "keyword file not written byte for byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("veldranebody.ini");
    static const std::string written = fuzz::ScratchFolder() + "/veldranebody.ini";
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    file.Fill(bytes);
    std::optional<std::string> loaded = veldrane::LoadKeywordFile(file.Path());
    Require(loaded.has_value(), "an existing keyword file read as missing");
    const std::string& text = *loaded;
    Require(text == veldrane::NormalizeLineBreaks(bytes), "reading is not the line-break normalisation");
    Require(OnlyCrLfBreaks(text), "a lone CR or LF survived reading");
    Require(veldrane::NormalizeLineBreaks(text) == text, "normalisation is not stable");
    Require(veldrane::SplitTextLines(text) == veldrane::SplitTextLines(bytes), "reading changed the lines");

    // Shutdown writes the editor's text as it stands, whatever its bytes.
    CheckWrittenBack(written, bytes);
    return 0;
}
