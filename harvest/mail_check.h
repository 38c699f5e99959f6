// Whether a domain takes mail, told by DNS alone: its MX records, or without any its A or AAAA
// records (the implicit MX of RFC 5321). No mail server is ever contacted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

enum class MailAnswer : std::uint8_t {
    kHasMail,  // an MX record, or none but an A or AAAA record
    kNoMail,   // the domain does not exist (NXDOMAIN), has neither, or its only MX is "." (RFC 7505)
    kUnknown,  // no answer in time, a server failure or refusal: nothing to judge by
};

// "has-mail", "no-mail", "unknown".
std::string_view MailAnswerName(MailAnswer answer);

// A resolver given as HOST:PORT: an IPv4 address, or an IPv6 address in brackets, and a port.
// Names are refused: looking one up would need a resolver already.
struct ResolverAddress {
    std::string host;  // without brackets
    std::uint16_t port = 53;
};
std::optional<ResolverAddress> ParseResolverAddress(std::string_view text);

struct MailCheckOptions {
    std::optional<ResolverAddress> resolver;  // none: the system's (/etc/resolv.conf)
    // From a domain's first query to its answer; past it the domain is unknown.
    std::chrono::milliseconds timeout{5000};
    std::size_t max_in_flight = 16;  // domains being looked up at once
};

// Looks domains up on a thread of its own, so that no caller waits: Check returns at once and
// each answer comes through the callback, on the checker's thread, for the caller to carry over
// to its own. Each domain is looked up once in the checker's life; a domain asked for again is
// answered from that memory (again through the callback), and one asked for while it is being
// looked up is answered once, when its answer comes. Letters are compared without case.
class MailChecker {
public:
    // Called on the checker's thread; it must not call back into the checker's destructor.
    using AnswerCallback = std::function<void(const std::string& domain, MailAnswer answer)>;

    // Null when the resolver library cannot be set up (out of memory, or a resolver it refuses).
    static std::unique_ptr<MailChecker> Start(const MailCheckOptions& options, AnswerCallback on_answer);
    // Stops the thread; lookups under way are dropped, and no callback runs once it returns.
    ~MailChecker();
    MailChecker(const MailChecker&) = delete;
    MailChecker& operator=(const MailChecker&) = delete;

    void Check(std::string_view domain);
    void Check(const std::vector<std::string>& domains);
    // The answer already known for `domain`, from any thread.
    std::optional<MailAnswer> KnownAnswer(std::string_view domain) const;

    struct Worker;

private:
    explicit MailChecker(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> worker_;
};

}  // namespace veldrane
