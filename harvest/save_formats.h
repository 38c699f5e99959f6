// The forms the result list is saved in, one row each: the Save command's file types in the
// order its dialog lists them, and the companion's `history --format`. A new form is one more
// row here.
#pragma once

#include "harvest/result_list.h"

#include <span>
#include <string>
#include <string_view>

namespace veldrane {

struct SaveFormat {
    const char* key;        // the companion's name for it; "" for a row only the dialog offers
    const char* label;      // the dialog's label, UTF-8
    const char* pattern;    // the dialog's pattern
    const char* extension;  // added to a name typed without one; "" for the dialog's default
    std::string (*write)(const ResultList& results);
};

std::span<const SaveFormat> SaveFormats();

// The row named `key`; nullptr when there is none.
const SaveFormat* FindSaveFormat(std::string_view key);

}  // namespace veldrane
