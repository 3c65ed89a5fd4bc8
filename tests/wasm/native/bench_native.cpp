// SPDX-License-Identifier: MIT
// The native side of the WebAssembly speed comparison: times a set of calls
// on the benchmark's inputs and writes them, with the inputs, as JSON for
// the Node benchmark to time the same calls in the modules. The scan
// implementation is the one TAGWEFT_SCAN names (scalar or sse2).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tagweft.h>

#include "../../../benchmarks/inputs.hpp"

namespace {

constexpr std::size_t kSize = 32000;

struct Input {
    const char *name;
    std::string text;
};

// A call: the function's name and its arguments, "T" standing for the text.
struct Call {
    const char *f;
    std::vector<int> args; // after the text, or for CInstrExtAsc before it
};

std::int16_t run(const Call &c, const unsigned char *t)
{
    auto a = [&c](std::size_t i) { return static_cast<std::int16_t>(c.args[i]); };
    const std::string f = c.f;
    if (f == "MarkerTotal")
        return MarkerTotal(t, a(0));
    if (f == "MarkerCount")
        return MarkerCount(t, a(0), a(1));
    if (f == "AnyMarker")
        return AnyMarker(t, a(0), a(1));
    if (f == "MarkerBalance")
        return MarkerBalance(t, a(0), a(1));
    if (f == "WhereUnBalanced")
        return WhereUnBalanced(t, a(0), a(1));
    if (f == "InsideMarker")
        return InsideMarker(t, a(0));
    if (f == "MarkerType")
        return MarkerType(t, a(0));
    if (f == "FindMatchingBrace")
        return FindMatchingBrace(t, a(0));
    return CInstrExtAsc(a(0), t);
}

// Nanoseconds a call, the best of five runs of at least 20 ms each.
double time_call(const Call &c, const std::string &text)
{
    using clock = std::chrono::steady_clock;
    const auto *t = reinterpret_cast<const unsigned char *>(text.c_str());
    double best = 1e300;
    volatile int sink = 0;
    for (int round = 0; round < 5; ++round) {
        long n = 0;
        auto begin = clock::now();
        std::chrono::duration<double, std::nano> spent{};
        do {
            for (int i = 0; i < 16; ++i)
                sink = sink + run(c, t);
            n += 16;
            spent = clock::now() - begin;
        } while (spent.count() < 2e7);
        best = std::min(best, spent.count() / static_cast<double>(n));
    }
    return best;
}

std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : s) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out;
}

} // namespace

int main()
{
    namespace b = tagweft::bench;
    const Input inputs[] = {{"typical", b::typical_text(kSize)}, {"plain", b::plain_text(kSize)},
                            {"dense", b::dense_text(kSize)}, {"word", b::word_text(kSize)}};
    const int n = static_cast<int>(kSize);
    const Call calls[] = {
        {"MarkerTotal", {31}},          {"MarkerCount", {n + 1, 3}},   {"AnyMarker", {2, n + 1}},
        {"MarkerBalance", {0, n}},      {"WhereUnBalanced", {0, n}},   {"InsideMarker", {n}},
        {"MarkerType", {n}},            {"FindMatchingBrace", {1}},    {"CInstrExtAsc", {1}},
    };
    std::printf("{\"inputs\":{");
    for (const Input &in : inputs)
        std::printf("%s\"%s\":\"%s\"", &in == inputs ? "" : ",", in.name, hex(in.text).c_str());
    std::printf("},\"cases\":[");
    bool first = true;
    for (const Input &in : inputs)
        for (const Call &c : calls) {
            std::string args;
            for (int v : c.args) {
                if (!args.empty())
                    args += ',';
                args += std::to_string(v);
            }
            std::printf("%s{\"input\":\"%s\",\"f\":\"%s\",\"args\":[%s],\"ns\":%.1f}", first ? "" : ",", in.name, c.f,
                        args.c_str(), time_call(c, in.text));
            first = false;
        }
    std::printf("]}\n");
    return 0;
}
