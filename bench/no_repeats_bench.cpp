// One million offers to the result list with the no-repeats box ticked, and the heap the
// list then holds beyond its entries' text.
//
//   no_repeats_bench [OFFERS]
#include "harvest/result_list.h"

#include <malloc.h>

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
    static const char* domains[] = {"163.com",      "126.com",  "sina.com",    "qq.com",
                                    "yahoo.com.cn", "sohu.com", "hotmail.com", "travel-gz.com.cn"};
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

std::size_t HeapBytes() { return mallinfo2().uordblks; }

// Heap bytes per listed entry beyond the text, for a list filled with the box ticked (so with
// its no-repeats index); with sources, one page source per `per_source` offers. The offers
// are distinct, so that the list holds one entry per offer.
double BytesPerEntry(const std::vector<std::string>& offers, std::size_t per_source, std::size_t* listed) {
    const std::size_t before = HeapBytes();
    veldrane::ResultList list;
    list.SetNoRepeatsSource([] { return true; });
    for (std::size_t i = 0; i < offers.size(); ++i) {
        if (per_source != 0 && i % per_source == 0) {
            const std::string n = std::to_string(i / per_source);
            list.SetFoundSource({"http://www.baidu.com", static_cast<std::int32_t>(i / per_source / 75 + 1),
                                 "keyword " + n, "http://www.baidu.com/s?wd=keyword%20" + n + "&pn=" + n + "0&cl=3",
                                 n + "0&cl=3", 0});
        }
        list.AddFoundAddress(offers[i]);
    }
    std::size_t text = 0;
    for (std::size_t i = 0; i < list.size(); ++i) text += list.at(i).size();
    *listed = list.size();
    return static_cast<double>(HeapBytes() - before - text) / static_cast<double>(list.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const auto offers = Offers(count);

    const Figures ticked = Run(offers, 0);
    std::printf("%zu offers, box ticked throughout:      %.3f s, %zu listed (processor time)\n", count, ticked.seconds,
                ticked.listed);
    // Ticked half-way: the first ticked offer takes in every entry listed so far.
    const Figures halfway = Run(offers, count / 2);
    std::printf("%zu offers, box ticked half-way:        %.3f s, %zu listed (processor time)\n", count, halfway.seconds,
                halfway.listed);
    const Figures unticked = Run(offers, count);
    std::printf("%zu offers, box not ticked:             %.3f s, %zu listed (processor time)\n", count,
                unticked.seconds, unticked.listed);
    {
        // The flags are worked out when asked: what the window's filter or an export pays.
        veldrane::ResultList list;
        for (const auto& a : offers) list.AddFoundAddress(a);
        const double t0 = CpuSeconds();
        std::size_t flagged = 0;
        for (std::size_t i = 0; i < list.size(); ++i) flagged += !list.FlagsOf(i).None();
        std::printf("flags of %zu entries:                    %.3f s, %zu flagged (processor time)\n", list.size(),
                    CpuSeconds() - t0, flagged);
    }
    std::vector<std::string> distinct;
    distinct.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        distinct.push_back("user" + std::to_string(i * 7919 % 100000000) + "@163.com");
    std::size_t listed = 0;
    const double bare = BytesPerEntry(distinct, 0, &listed);
    std::printf("list of %zu entries, box ticked:            %.1f bytes per entry beyond the text (heap)\n", listed,
                bare);
    const double sourced = BytesPerEntry(distinct, 20, &listed);
    std::printf("the same, one page source per 20 offers:   %.1f bytes per entry beyond the text (heap)\n", sourced);
    return 0;
}
