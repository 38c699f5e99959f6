// The fake engine as a program, for scripts and tests that start it as a process:
//   fake_engine [--port N] [--log FILE] [--pages N] [--addresses N] [--cache-seconds N]
//               [--latency MS] [--fault KIND[@REQUEST_NUMBER][:URL_PART]]...
// KIND: never-completes, plain-text, no-body, empty, http-error, drop, endless-script,
//       slow-script, dialogs, attachment, script-download, huge, block-status, block-text,
//       print, login, proxy-login, storage, webgl, memory-hog, canvas-hog, deep-nesting,
//       pagehide-spin, beforeunload-spin, huge-unannounced, gzip-bomb, self-navigating,
//       block-mention, verify-redirect, self-clearing-block.
// Prints "PORT <n>" once listening; runs until SIGINT or SIGTERM.
#include "fake_engine/fake_engine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using veldrane::fake_engine::Fault;
using veldrane::fake_engine::FaultNamed;
using veldrane::fake_engine::FaultRule;

namespace {

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr, "fake_engine: %s\n", problem);
    std::exit(2);
}

Fault ParseFaultKind(const std::string& kind) {
    const std::optional<Fault> fault = FaultNamed(kind);
    if (!fault) Usage(("unknown fault kind " + kind).c_str());
    return *fault;
}

FaultRule ParseFault(const std::string& spec) {
    FaultRule rule;
    const std::size_t colon = spec.find(':');
    std::string head = spec.substr(0, colon);
    if (colon != std::string::npos) rule.url_contains = spec.substr(colon + 1);
    const std::size_t at = head.find('@');
    if (at != std::string::npos) {
        rule.request_number = std::atoi(head.c_str() + at + 1);
        head.resize(at);
    }
    rule.fault = ParseFaultKind(head);
    return rule;
}

}  // namespace

int main(int argc, char** argv) {
    veldrane::fake_engine::Config config;
    int latency_ms = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--port") config.port = std::atoi(value.c_str());
        else if (arg == "--log") config.log_path = value;
        else if (arg == "--pages") config.shape.pages = std::atoi(value.c_str());
        else if (arg == "--addresses") config.shape.addresses = std::atoi(value.c_str());
        else if (arg == "--cache-seconds") config.cache_seconds = std::atoi(value.c_str());
        else if (arg == "--fault") config.faults.push_back(ParseFault(value));
        else if (arg == "--latency") latency_ms = std::atoi(value.c_str());
        else Usage(("unknown option " + arg).c_str());
    }

    // Signals are taken by sigwait below, not by the serving thread.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    veldrane::fake_engine::FakeEngine engine(config);
    engine.SetLatencyMs(latency_ms);
    std::printf("PORT %d\n", engine.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
