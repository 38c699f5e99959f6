#include "search/engine_hosts.h"

#include <array>

namespace veldrane {
namespace {

// In EngineId order. Gougou, Live Search and Zhongsou answer searches on a host of their own.
// Where a service sends a query it takes for a robot's is known for the three that still
// answer; the defunct ones have none.
constexpr std::array<EngineHosts, 10> kHosts{{
    {"www.sogou.com", "www.sogou.com", "www.sogou.com/antispider"},         // Sogou
    {"www.yahoo.cn", "www.yahoo.cn", ""},                                   // YahooChina
    {"www.baidu.com", "www.baidu.com", "wappass.baidu.com"},                // Baidu
    {"www.google.com.hk", "www.google.com.hk", "www.google.com.hk/sorry"},  // GoogleHongKong
    {"www.gougou.com", "web.gougou.com", ""},                               // Gougou
    {"www.soso.com", "www.soso.com", ""},                                   // Soso
    {"www.youdao.com", "www.youdao.com", ""},                               // Youdao
    {"www.live.com", "cnweb.search.live.com", ""},                          // LiveSearch
    {"www.zhongsou.com", "p.zhongsou.com", ""},                             // Zhongsou
    {"www.114search.118114.cn", "www.114search.118114.cn", ""},             // Search114
}};

}  // namespace

const EngineHosts& HostsOf(EngineId id) { return kHosts[static_cast<std::size_t>(id)]; }

}  // namespace veldrane
