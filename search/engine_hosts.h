// Host names of the ten search services. These are configuration: when a service
// moves, this table is the only place to change.
#pragma once

#include "search/engine_catalogue.h"

#include <string_view>

namespace veldrane {

struct EngineHosts {
    std::string_view home_host;    // the selector key is "http://" + this
    std::string_view search_host;  // serves the result pages
};

const EngineHosts& HostsOf(EngineId id);

}  // namespace veldrane
