// Host names of the ten built-in search services. A user whose service has moved
// changes them in the engines file (search/engines_file.h); this table is their default.
#pragma once

#include "search/engine_catalogue.h"

#include <string_view>

namespace veldrane {

struct EngineHosts {
    std::string_view home_host;    // the selector key is "http://" + this
    std::string_view search_host;  // serves the result pages
    std::string_view verify_host;  // serves its verification pages: a host, perhaps with a path
};

const EngineHosts& HostsOf(EngineId id);

}  // namespace veldrane
