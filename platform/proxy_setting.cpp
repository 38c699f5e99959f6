/*
 * Checks a proxy text from left to right and gives either a route or the first fault found.
 * ParseProxySetting splits off the scheme, then the authority, then the credentials, and last the
 * host and port, so the order of the checks decides which fault a text with several is given.
 * MaskedProxyUrl finds the authority on its own and also accepts text that was never parsed.
 */
#include "platform/proxy_setting.h"

#include "platform/proxy_messages.h"

#include <algorithm>
#include <cctype>

namespace veldrane {
namespace {

constexpr std::string_view kSchemes[] = {"http", "socks5", "socks4"};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsHostByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }

bool IsIpv6Byte(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// Credentials go to the proxy as written: no blanks or controls, and nothing that would end
// the authority early.
bool IsSoundUserInfo(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Printable ASCII only. A "@" passes, since the caller splits at the last one, and so does
        // the "%" of an escape.
        return b > 0x20 && b < 0x7F && c != '/' && c != '?' && c != '#' && c != '[' && c != ']';
    });
}

// The same fault is given both as GBK words and as a value; the empty route marks the failure.
ProxyParse Problem(ProxyProblem problem) { return ProxyParse{std::nullopt, ProxyProblemText(problem), problem}; }

}  // namespace

ProxyParse ParseProxySetting(std::string_view text) {
    if (Lower(text) == "none") return ProxyParse{ProxyRoute{ProxyMode::Direct, {}}, {}};
    if (text.empty()) return Problem(ProxyProblem::Empty);
    const std::size_t colon_slashes = text.find("://");
    // Without "://" this takes the whole text, which the npos test below then rejects.
    const std::string scheme = Lower(text.substr(0, colon_slashes));
    if (colon_slashes == std::string_view::npos ||
        std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes))
        return Problem(ProxyProblem::Scheme);
    const std::string_view rest = text.substr(colon_slashes + 3);
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    if (authority_end != std::string_view::npos && rest.substr(authority_end) != "/")
        return Problem(ProxyProblem::BeyondPort);

    std::string_view host_port = authority;
    // The last "@" divides, so a password may hold one: "u:a@b@h:80" has the host "h".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        // "user:" with an empty password passes; ":password" with no user does not.
        if (user_info.empty() || user_info.front() == ':' || !IsSoundUserInfo(user_info))
            return Problem(ProxyProblem::Credentials);
        host_port = authority.substr(at + 1);
    }

    std::string_view host;
    std::string_view port;
    if (!host_port.empty() && host_port.front() == '[') {
        const std::size_t close = host_port.find(']');
        // close == 1 is the empty "[]".
        if (close == std::string_view::npos || close == 1 ||
            !std::all_of(host_port.begin() + 1, host_port.begin() + static_cast<std::ptrdiff_t>(close), IsIpv6Byte))
            return Problem(ProxyProblem::Ipv6Host);
        host = host_port.substr(0, close + 1);
        if (close + 1 == host_port.size()) return Problem(ProxyProblem::NoPort);
        if (host_port[close + 1] != ':') return Problem(ProxyProblem::Ipv6Host);
        port = host_port.substr(close + 2);
    } else {
        // With no colon the host is the whole text, so a bad host is reported before a missing
        // port. An IPv6 address without brackets, "::1:80", gives the host "::1" and fails on its
        // colons.
        const std::size_t colon = host_port.rfind(':');
        host = host_port.substr(0, colon);
        if (host.empty()) return Problem(ProxyProblem::NoHost);
        if (!std::all_of(host.begin(), host.end(), IsHostByte)) return Problem(ProxyProblem::HostBytes);
        if (colon == std::string_view::npos) return Problem(ProxyProblem::NoPort);
        port = host_port.substr(colon + 1);
    }
    int port_number = 0;
    // Five digits at most keep the sum below 100000, so it cannot overflow; "00080" is read as 80.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        for (char c : port) port_number = port_number * 10 + (c - '0');
    if (!digits || port_number < 1 || port_number > 65535) return Problem(ProxyProblem::PortRange);
    // Only the scheme is rewritten: credentials and a closing "/" stay in the route's url, which
    // therefore needs MaskedProxyUrl before it is shown.
    return ProxyParse{ProxyRoute{ProxyMode::Url, scheme + "://" + std::string(rest)}, {}};
}

std::string MaskedProxyUrl(std::string_view url) {
    const std::size_t colon_slashes = url.find("://");
    if (colon_slashes == std::string_view::npos) return std::string(url);
    const std::size_t start = colon_slashes + 3;
    // The search for "@" stops at the authority's end, so one in a path is not taken for
    // credentials.
    const std::size_t authority_end = std::min(url.find_first_of("/?#", start), url.size());
    const std::size_t at = url.substr(0, authority_end).rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(url);
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(at));
}

}  // namespace veldrane
