/*
 * Finds out by DNS, through c-ares on one thread of its own, whether domains can receive mail.
 * Check puts lower-cased names into the inbox and wakes the thread through an eventfd; Run takes
 * them, starts a bounded number of lookups, answers those past their deadline and polls the
 * sockets. A lookup asks for MX first, and for A and AAAA only if the domain exists without MX.
 * Its first verdict is stored in `answers` and reported on the worker thread. The mutex guards
 * what callers share with that thread; the c-ares channel is used by the thread alone once it
 * runs.
 */
#include "harvest/mail_check.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace veldrane {

std::string_view MailAnswerName(MailAnswer answer) {
    switch (answer) {
        case MailAnswer::kHasMail: return "has-mail";
        case MailAnswer::kNoMail: return "no-mail";
        case MailAnswer::kUnknown: break;
    }
    return "unknown";
}

std::optional<ResolverAddress> ParseResolverAddress(std::string_view text) {
    // The last colon separates the port, so "[::1]:53" gives "[::1]" and "53". An IPv6 address
    // needs its brackets: "::1:53" leaves "::1", which is then tried as IPv4 and refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The number must fill the whole text: "53x" stops before the x and is refused, as are an
    // empty port, 0 and 65536.
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
        port > 65535)
        return std::nullopt;
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string h(host);
    unsigned char bytes[16];
    const bool ok = bracketed ? inet_pton(AF_INET6, h.c_str(), bytes) == 1 : inet_pton(AF_INET, h.c_str(), bytes) == 1;
    if (!ok) return std::nullopt;
    return ResolverAddress{h, static_cast<std::uint16_t>(port)};
}

namespace {

using Clock = std::chrono::steady_clock;

// Check and KnownAnswer both go through this, so "Example.COM" and "example.com" share one answer.
// Only ASCII letters change.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

enum class Records : std::uint8_t { kPending, kFound, kNone, kFailed };

// The outcome of one query: found, none (NXDOMAIN or no such records), or failed.
Records RecordsOf(int status) {
    if (status == ARES_SUCCESS) return Records::kFound;
    if (status == ARES_ENODATA || status == ARES_ENOTFOUND) return Records::kNone;
    return Records::kFailed;
}

}  // namespace

// Must stay at one address while the thread runs: the thread and every Lookup hold a plain pointer
// to it.
struct MailChecker::Worker {
    // One domain being looked up. It lives until its last query has called back, which may be
    // after its answer was given (at its deadline).
    struct Lookup {
        Worker* worker = nullptr;
        std::string domain;
        Clock::time_point deadline;
        // c-ares holds a pointer to the Lookup for each of these, so it may be freed only at 0.
        int outstanding = 0;  // queries that have not called back
        bool answered = false;
        Records a = Records::kPending;
        Records aaaa = Records::kPending;
    };

    MailCheckOptions options;
    AnswerCallback on_answer;
    ares_channel channel = nullptr;
    int wake_fd = -1;
    std::thread thread;

    mutable std::mutex mutex;  // guards the three below
    std::vector<std::string> inbox;
    bool stop = false;
    // Holds kUnknown too: a domain that timed out gets the same answer when checked again, with no
    // new lookup.
    std::unordered_map<std::string, MailAnswer> answers;

    // The worker thread's own.
    std::deque<std::string> waiting;
    std::unordered_set<std::string> asked;  // waiting or being looked up, not yet answered
    std::unordered_map<std::string, std::unique_ptr<Lookup>> active;
    // The thread's own mark, apart from `stop`, so Report can read it without the lock.
    bool stopping = false;

    ~Worker() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Adds one to the eventfd's counter. Several wakes before a read merge into one, and a wake
    // that comes before the poll makes it return at once, so none is lost.
    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    // Called with the mutex released, so the callback can itself use Check or KnownAnswer, which
    // take it.
    void Report(const std::string& domain, MailAnswer answer) {
        if (!stopping) on_answer(domain, answer);
    }

    void Answer(Lookup& lookup, MailAnswer answer) {
        // The deadline and a late reply can both get here; the first answer stands.
        if (lookup.answered) return;
        lookup.answered = true;
        asked.erase(lookup.domain);
        {
            std::lock_guard lock(mutex);
            answers.emplace(lookup.domain, answer);
        }
        Report(lookup.domain, answer);
    }

    void Query(Lookup& lookup, int type, ares_callback callback) {
        ++lookup.outstanding;  // before: the callback may come at once
        ares_query(channel, lookup.domain.c_str(), ns_c_in, type, callback, &lookup);
    }

    static void OnMx(void* arg, int status, int, unsigned char* reply, int length) {
        Lookup& lookup = *static_cast<Lookup*>(arg);
        Worker& w = *lookup.worker;
        // Counted down before any return, since Sweep frees the lookup only when nothing is
        // outstanding.
        --lookup.outstanding;
        if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED || lookup.answered) return;
        if (status == ARES_SUCCESS) {
            ares_mx_reply* mx = nullptr;
            status = ares_parse_mx_reply(reply, length, &mx);
            if (status == ARES_SUCCESS) {
                // A lone MX of "." says the domain takes no mail.
                const bool null_mx = mx && !mx->next && mx->host && mx->host[0] == '\0';
                ares_free_data(mx);
                w.Answer(lookup, null_mx ? MailAnswer::kNoMail : MailAnswer::kHasMail);
                return;
            }
            if (mx) ares_free_data(mx);
        }
        // `status` is now the query's own error or, if the query succeeded, the parser's; a reply
        // without MX records ends up here as well.
        switch (RecordsOf(status)) {
            case Records::kNone:
                if (status == ARES_ENOTFOUND) {  // no such domain: no address either
                    w.Answer(lookup, MailAnswer::kNoMail);
                    return;
                }
                // No MX: the domain's own addresses stand in for it.
                w.Query(lookup, ns_t_a, &OnA);
                // Sent even if OnA has already answered. The lookup is still there, because only
                // Sweep removes it while the thread is running.
                w.Query(lookup, ns_t_aaaa, &OnAaaa);
                return;
            default: w.Answer(lookup, MailAnswer::kUnknown); return;
        }
    }

    static void OnAddress(void* arg, int status, unsigned char* reply, int length, bool v6) {
        Lookup& lookup = *static_cast<Lookup*>(arg);
        --lookup.outstanding;
        if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED || lookup.answered) return;
        if (status == ARES_SUCCESS) {  // an answer may hold only a CNAME
            // Room for one address going in, the number found coming out; one is enough to decide.
            int count = 1;
            if (v6) {
                ares_addr6ttl found[1];
                status = ares_parse_aaaa_reply(reply, length, nullptr, found, &count);
            } else {
                ares_addrttl found[1];
                status = ares_parse_a_reply(reply, length, nullptr, found, &count);
            }
            if (status == ARES_SUCCESS && count == 0) status = ARES_ENODATA;
        }
        (v6 ? lookup.aaaa : lookup.a) = RecordsOf(status);
        Worker& w = *lookup.worker;
        // One address found settles it without waiting for the other query. No mail needs both to
        // be kNone; if A failed and AAAA is kNone, the answer is kUnknown, and while one is
        // pending nothing is said.
        if (lookup.a == Records::kFound || lookup.aaaa == Records::kFound) w.Answer(lookup, MailAnswer::kHasMail);
        else if (lookup.a == Records::kNone && lookup.aaaa == Records::kNone) w.Answer(lookup, MailAnswer::kNoMail);
        else if (lookup.a != Records::kPending && lookup.aaaa != Records::kPending)
            w.Answer(lookup, MailAnswer::kUnknown);
    }
    static void OnA(void* arg, int status, int, unsigned char* reply, int length) {
        OnAddress(arg, status, reply, length, false);
    }
    static void OnAaaa(void* arg, int status, int, unsigned char* reply, int length) {
        OnAddress(arg, status, reply, length, true);
    }

    void Take(std::string domain) {
        // No query is made for an empty name, and its answer is not stored.
        if (domain.empty()) {
            Report(domain, MailAnswer::kUnknown);
            return;
        }
        std::optional<MailAnswer> known;
        {
            std::lock_guard lock(mutex);
            if (const auto it = answers.find(domain); it != answers.end()) known = it->second;
        }
        // A domain that is answered, waiting or being looked up is never queued again, so
        // StartWaiting cannot meet a name that `active` already holds.
        if (known) Report(domain, *known);
        else if (asked.insert(domain).second) waiting.push_back(std::move(domain));
    }

    void StartWaiting() {
        // A limit of 0 counts as 1, or nothing would ever start. Lookups already answered still
        // take a place until their queries have called back.
        while (!waiting.empty() && active.size() < std::max<std::size_t>(options.max_in_flight, 1)) {
            auto lookup = std::make_unique<Lookup>();
            lookup->worker = this;
            lookup->domain = std::move(waiting.front());
            waiting.pop_front();
            // The time runs from here, not from Check, so waiting for a place costs a domain
            // nothing.
            lookup->deadline = Clock::now() + options.timeout;
            // Refers to the Lookup itself, which stays where it is when its pointer moves into the
            // map.
            Lookup& l = *lookup;
            active.emplace(l.domain, std::move(lookup));
            Query(l, ns_t_mx, &OnMx);
        }
    }

    // Answers the lookups past their deadline, forgets those whose queries have all called
    // back, and returns the time to the nearest deadline still ahead.
    std::optional<Clock::duration> Sweep() {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::duration> nearest;
        for (auto it = active.begin(); it != active.end();) {
            Lookup& l = *it->second;
            if (!l.answered && now >= l.deadline) Answer(l, MailAnswer::kUnknown);
            if (l.outstanding == 0) {
                it = active.erase(it);
                continue;
            }
            // An answered lookup that only waits for its callbacks sets no wake-up time.
            if (!l.answered && (!nearest || l.deadline - now < *nearest)) nearest = l.deadline - now;
            ++it;
        }
        return nearest;
    }

    void Run() {
        for (;;) {
            std::vector<std::string> taken;
            {
                std::lock_guard lock(mutex);
                // Tested before the inbox is taken, so names still in it at the stop are dropped.
                if (stop) break;
                // Takes all names at once, so the lock is not held during the DNS work.
                taken.swap(inbox);
            }
            for (std::string& d : taken) Take(std::move(d));
            StartWaiting();
            const std::optional<Clock::duration> deadline = Sweep();
            StartWaiting();  // into the places the sweep freed

            pollfd fds[ARES_GETSOCK_MAXNUM + 1];
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
            nfds_t n = 0;
            fds[n++] = {wake_fd, POLLIN, 0};
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                const short events = static_cast<short>((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                                                        (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
                if (events) fds[n++] = {sockets[i], events, 0};
            }
            int wait_ms = -1;  // nothing under way: until woken
            // Rounded up: 0.4 ms becomes 1. Rounded down it would be 0, and the loop would spin
            // until the deadline had passed.
            if (deadline) wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*deadline).count());
            timeval longest{}, left{};
            if (deadline) {
                longest.tv_sec = wait_ms / 1000;
                longest.tv_usec = (wait_ms % 1000) * 1000;
            }
            if (const timeval* t = ares_timeout(channel, deadline ? &longest : nullptr, &left)) {
                // Rounded up as well: 1 s and 500 µs give 1001 ms.
                const int ares_ms = static_cast<int>(t->tv_sec * 1000 + (t->tv_usec + 999) / 1000);
                wait_ms = wait_ms < 0 ? ares_ms : std::min(wait_ms, ares_ms);
            }
            // After EINTR every `revents` is still the 0 set above, so the pass goes on to the
            // timeouts alone.
            if (::poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                // Sets the counter back to zero, or each later poll would return at once. The
                // inbox is taken after this, so a name added in between is still seen.
                [[maybe_unused]] const ssize_t r = ::read(wake_fd, &count, sizeof count);
            }
            for (nfds_t i = 1; i < n; ++i) {
                if (fds[i].revents == 0) continue;
                // Errors and hang-ups are passed on as readable, so that c-ares meets the failure
                // when it reads.
                const bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
                const bool writable = fds[i].revents & POLLOUT;
                ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                                writable ? fds[i].fd : ARES_SOCKET_BAD);
            }
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // the queries' own timeouts
        }
        // Must come before the channel is destroyed, whose callbacks run inside that call.
        stopping = true;
        ares_destroy(channel);  // every query calls back with ARES_EDESTRUCTION
        channel = nullptr;
        // Only after the destroy, because those callbacks still write to the lookups.
        active.clear();
    }
};

std::unique_ptr<MailChecker> MailChecker::Start(const MailCheckOptions& options, AnswerCallback on_answer) {
    // Run once per process, at the first Start; a failure is remembered and makes every later
    // Start return null.
    static const int library = ares_library_init(ARES_LIB_INIT_ALL);
    if (library != ARES_SUCCESS) return nullptr;

    auto worker = std::make_unique<Worker>();
    worker->options = options;
    worker->on_answer = std::move(on_answer);
    worker->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (worker->wake_fd < 0) return nullptr;

    // Each of the two steps (MX, then A and AAAA together) gets half the domain's time: two
    // tries, the second waiting twice as long as the first.
    const long step_ms = std::max<long>(static_cast<long>(options.timeout.count()) / 2, 3);
    ares_options ao{};
    // A timeout of 6000 ms gives steps of 3000 and a first try of 1000, then 2000 for the second.
    // The floor of 3 above keeps this at 1 ms or more.
    ao.timeout = static_cast<int>(step_ms / 3);
    ao.tries = 2;
    if (ares_init_options(&worker->channel, &ao, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) return nullptr;
    if (options.resolver) {
        const std::string& host = options.resolver->host;
        // An IPv6 host gets its brackets back, so that its colons are not taken for the port's:
        // "::1" and 53 make "[::1]:53".
        const std::string server = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                                   std::to_string(options.resolver->port);
        if (ares_set_servers_ports_csv(worker->channel, server.c_str()) != ARES_SUCCESS) {
            // Worker's destructor closes only the eventfd, and Run, which otherwise destroys the
            // channel, has not started.
            ares_destroy(worker->channel);
            return nullptr;
        }
    }
    Worker* w = worker.get();
    // Started last: the fields set above are read by the thread without a lock.
    worker->thread = std::thread([w] { w->Run(); });
    return std::unique_ptr<MailChecker>(new MailChecker(std::move(worker)));
}

MailChecker::MailChecker(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

MailChecker::~MailChecker() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
    }
    // The thread may be in a poll without a time limit, so it has to be woken to see `stop`. The
    // join comes before the Worker goes, as the thread uses it to the end.
    worker_->Wake();
    worker_->thread.join();
}

void MailChecker::Check(std::string_view domain) { Check(std::vector<std::string>{std::string(domain)}); }

void MailChecker::Check(const std::vector<std::string>& domains) {
    {
        std::lock_guard lock(worker_->mutex);
        // The whole list goes in under one lock and needs a single wake.
        for (const std::string& d : domains) worker_->inbox.push_back(Lowered(d));
    }
    worker_->Wake();
}

std::optional<MailAnswer> MailChecker::KnownAnswer(std::string_view domain) const {
    std::lock_guard lock(worker_->mutex);
    const auto it = worker_->answers.find(Lowered(domain));
    // Nothing means never asked or still under way; a lookup that ended without a verdict gives
    // kUnknown instead.
    if (it == worker_->answers.end()) return std::nullopt;
    return it->second;
}

}  // namespace veldrane
