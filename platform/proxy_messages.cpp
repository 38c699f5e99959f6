/*
 * Turns each proxy fault into a fixed fragment that follows the caller's words for the proxy. The
 * fragments come from G, not LG, so they stay Chinese whatever translator is set.
 */
#include "platform/proxy_messages.h"

#include "platform/gbk.h"

namespace veldrane {

std::string ProxyProblemText(ProxyProblem problem) {
    switch (problem) {
        case ProxyProblem::Empty: return G("为空：请写代理地址，或写 none");
        case ProxyProblem::Scheme: return G("须以 http://、socks5:// 或 socks4:// 开头，或写 none");
        case ProxyProblem::BeyondPort: return G("只写“协议://主机:端口”，不能带路径、查询或“#”");
        case ProxyProblem::Credentials:
            return G("的用户名和密码须写作“用户名:密码@”，不能含空白或控制字符（特殊字符请用 %XX 转义）");
        case ProxyProblem::Ipv6Host: return G("的主机名有误：IPv6 地址须写在“[”“]”之间");
        case ProxyProblem::NoPort: return G("缺少端口，如“:8080”");
        case ProxyProblem::NoHost: return G("缺少主机名");
        case ProxyProblem::HostBytes: return G("的主机名只能含字母、数字、“.”“-”“_”");
        case ProxyProblem::PortRange: return G("的端口须是 1 到 65535 之间的整数");
    }
    // Reached only by a value outside the enumeration; without a default label, a compiler can
    // warn of an enumerator left out above.
    return {};
}

}  // namespace veldrane
