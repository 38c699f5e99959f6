// How the main window shares height it gains over its first size.
#pragma once

#include <algorithm>

namespace veldrane {

// The result list's height in a window whose client area is `client_height` high, where it
// is `initial_list_height` at `initial_client_height` (the first start's size). What the
// window gains beyond that goes half to the list, half to the keyword list and browser below
// it; a shorter window takes its loss from the region below, the list keeping its height.
constexpr int ResultListHeight(int initial_list_height, int client_height, int initial_client_height) {
    return initial_list_height + std::max(0, client_height - initial_client_height) / 2;
}

}  // namespace veldrane
