// SPDX-License-Identifier: MIT
// A small timing harness, the same on every platform the benchmark runs
// on: each benchmark is a function that runs its call a given number of
// times and returns the seconds that took. Every benchmark runs for at least
// its minimum time, once in each repetition, the repetitions' order shuffled
// among all the benchmarks, and its time is the least of its repetitions.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace tagweft::bench {

// Keeps the compiler from dropping a value or a store it cannot see used.
template <class T>
inline void keep(const T &value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void clobber() { asm volatile("" : : : "memory"); }

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A clock to time one call among work that is not to be timed: the
// processor's time-stamp counter where there is one (a few nanoseconds to
// read, and read natively under wine, whose system clock takes a tenth of a
// microsecond and ticks as often), fenced so that the call neither starts
// before the first reading nor ends after the second; else the system clock.
class CallClock {
public:
    static std::uint64_t now()
    {
#if defined(__x86_64__) || defined(__i386__)
        // lfence by name: the 32-bit build does not enable SSE2's intrinsics.
        asm volatile("lfence" : : : "memory");
        const std::uint64_t t = __rdtsc();
        asm volatile("lfence" : : : "memory");
        return t;
#else
        return static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
#endif
    }

    // Seconds in `ticks` between two readings, less what reading twice
    // costs.
    static double seconds(std::uint64_t ticks, std::uint64_t readings)
    {
        static const Rate rate = measure();
        const double net = static_cast<double>(ticks) - rate.pair_cost * static_cast<double>(readings);
        return std::max(net, 0.0) / rate.per_second;
    }

private:
    struct Rate {
        double per_second; // ticks
        double pair_cost;  // ticks between two readings with nothing between them
    };
    static Rate measure()
    {
        Rate rate{};
#if defined(__x86_64__) || defined(__i386__)
        const auto start = Clock::now();
        const std::uint64_t first = now();
        while (seconds_since(start) < 0.05) {
        }
        rate.per_second = static_cast<double>(now() - first) / seconds_since(start);
#else
        rate.per_second = static_cast<double>(Clock::period::den) / Clock::period::num;
#endif
        std::uint64_t least = ~std::uint64_t{0};
        for (int i = 0; i < 1000; ++i) {
            const std::uint64_t a = now();
            least = std::min(least, now() - a);
        }
        rate.pair_cost = static_cast<double>(least);
        return rate;
    }
};

struct Benchmark {
    std::string name;
    double min_time; // seconds
    // Runs the call `iterations` times and returns the seconds taken.
    std::function<double(std::uint64_t iterations)> run;
};

using Times = std::map<std::string, double>; // nanoseconds per call, by benchmark name

struct Options {
    int repetitions = 3;
    double min_time = 0; // seconds for every benchmark; 0: each its own
    std::string filter;  // a regular expression the names must contain
};

// Runs every benchmark whose name matches the filter and returns the least
// time per call of each. The first repetition finds how many iterations
// fill a benchmark's minimum time; the later ones run as many.
inline Times run_all(const std::vector<Benchmark> &all, const Options &options)
{
    std::vector<const Benchmark *> chosen;
    const std::regex filter(options.filter);
    for (const Benchmark &b : all)
        if (std::regex_search(b.name, filter))
            chosen.push_back(&b);
    std::map<const Benchmark *, std::uint64_t> iterations;
    Times least;
    std::mt19937 rng(std::random_device{}());
    for (int r = 0; r < options.repetitions; ++r) {
        std::shuffle(chosen.begin(), chosen.end(), rng);
        for (const Benchmark *b : chosen) {
            const double min_time = options.min_time > 0 ? options.min_time : b->min_time;
            std::uint64_t n = iterations[b];
            double t;
            if (n > 0) {
                t = b->run(n);
            } else {
                // Grow the count until one run lasts the minimum time,
                // guessing from the last run how many that takes.
                for (n = 1;; n = std::min(n * 100, static_cast<std::uint64_t>(n * min_time * 1.2 / t) + 1)) {
                    t = b->run(n);
                    if (t >= min_time || n >= (std::uint64_t{1} << 40))
                        break;
                    t = std::max(t, 1e-9);
                }
                iterations[b] = n;
            }
            const double ns = t * 1e9 / static_cast<double>(n);
            const auto it = least.find(b->name);
            if (it == least.end() || ns < it->second)
                least[b->name] = ns;
        }
    }
    return least;
}

inline void write_times(std::FILE *out, const Times &times)
{
    for (const auto &[name, t] : times)
        std::fprintf(out, "%s %.3f\n", name.c_str(), t);
}

inline Times read_times(std::FILE *in)
{
    Times times;
    char name[256];
    double t;
    while (std::fscanf(in, "%255s %lf", name, &t) == 2)
        times[name] = t;
    return times;
}

} // namespace tagweft::bench
