// A proxy as the user writes it (in the settings file or the engines file): "none", or a
// URL "http://", "socks5://" or "socks4://" with host and port, credentials optional.
// The browser adapter applies the route; the run decides which one is in effect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldrane {

enum class ProxyMode {
    Environment,  // what the process's environment says (http_proxy...): nothing set
    Direct,       // "none": no proxy, whatever the environment says
    Url,          // through `url`
};

struct ProxyRoute {
    ProxyMode mode = ProxyMode::Environment;
    std::string url;  // ProxyMode::Url only; the scheme in lower case
    bool operator==(const ProxyRoute&) const = default;
};

// Why the last page did not come through the proxy.
enum class ProxyFailure {
    None,
    Unreachable,     // the connection to the proxy failed (refused, closed, unknown host...)
    Authentication,  // the proxy asked for credentials, or refused those given (407)
};

// What is wrong with a proxy text.
enum class ProxyProblem {
    Empty,
    Scheme,       // not http://, socks5:// or socks4://, nor none
    BeyondPort,   // a path, query or "#" after the port
    Credentials,  // an empty user, or blanks and controls in user:password
    Ipv6Host,
    NoPort,
    NoHost,
    HostBytes,
    PortRange,
};

struct ProxyParse {
    std::optional<ProxyRoute> route;
    std::string problem;                       // GBK, when `route` is empty: what is wrong, without the text itself
    ProxyProblem fault = ProxyProblem::Empty;  // the same, for a caller that words it in its own sentence
};

// "none", or scheme://[user[:password]@]host:port[/]. Blanks around the text are the
// caller's to drop.
ProxyParse ParseProxySetting(std::string_view text);

// The URL with its credentials replaced by "***", for the status bar, boxes and logs.
std::string MaskedProxyUrl(std::string_view url);

}  // namespace veldrane
