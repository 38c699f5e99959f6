// One million offers to the result list with the no-repeats box ticked.
//
//   no_repeats_bench [OFFERS]
#include "harvest/result_list.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Addresses as pages give them: a few providers, names with numbers, about one in four
// offers a repeat of an earlier one.
std::vector<std::string> Offers(std::size_t count) {
    static const char* domains[] = {"163.com", "126.com", "sina.com", "qq.com", "yahoo.com.cn", "sohu.com",
                                    "hotmail.com", "travel-gz.com.cn"};
    std::mt19937 rng(42);
    std::vector<std::string> offers;
    offers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && rng() % 4 == 0) {
            offers.push_back(offers[rng() % offers.size()]);
            continue;
        }
        offers.push_back("user" + std::to_string(rng() % 100000000) + "@" + domains[rng() % 8]);
    }
    return offers;
}

struct Figures {
    double seconds;
    std::size_t listed;
};

Figures Run(const std::vector<std::string>& offers, std::size_t unticked_first) {
    veldrane::ResultList list;
    std::size_t offered = 0;
    list.SetNoRepeatsSource([&] { return offered >= unticked_first; });
    const double t0 = CpuSeconds();
    for (const auto& a : offers) {
        list.AddFoundAddress(a);
        ++offered;
    }
    return {CpuSeconds() - t0, list.size()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const auto offers = Offers(count);

    const Figures ticked = Run(offers, 0);
    std::printf("%zu offers, box ticked throughout:      %.3f s, %zu listed (processor time)\n", count,
                ticked.seconds, ticked.listed);
    // Ticked half-way: the first ticked offer takes in every entry listed so far.
    const Figures halfway = Run(offers, count / 2);
    std::printf("%zu offers, box ticked half-way:        %.3f s, %zu listed (processor time)\n", count,
                halfway.seconds, halfway.listed);
    const Figures unticked = Run(offers, count);
    std::printf("%zu offers, box not ticked:             %.3f s, %zu listed (processor time)\n", count,
                unticked.seconds, unticked.listed);
    return 0;
}
