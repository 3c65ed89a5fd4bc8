// Every export over easy and hard inputs of 32,766 bytes, and over tiny
// texts, with strlen over each input (and a call of WEP, for the tiny texts)
// measured in the same run as the yardstick; strlen's least time over the
// inputs, which it reads alike, stands for all of them. The benchmark runs once
// with the scanning implementation the library chooses (or the one
// TAGWEFT_SCAN names) and once more in a child process forced to the
// byte-by-byte one, with the same arguments. Its summary gives every time as
// a multiple of its yardstick beside the bound it is held to, the chosen
// implementation against the byte-by-byte one (each process's times taken
// to yardsticks of its own, see SummaryReporter), and marks with '!' what
// lies outside.
//
// Each time is the least of the repetitions run (--benchmark_repetitions),
// the one least disturbed by other work on the machine. A benchmark, not a
// test: it never fails on times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inputs.hpp"
#include "tagweft.h"

namespace {

namespace in = tagweft::bench;

constexpr std::size_t kSize = 32766;
constexpr std::size_t kSmallSize = 2048; // for the growth of time per byte
const std::size_t kTinySizes[] = {0, 1, 16, 64};

// One input: its text, and what the calls that depend on it take.
struct Input {
    const char *name;
    std::string text;
    std::string pattern; // for FindPrevInstr, absent from the text
    bool caret_at_start; // the validators' caret at 1 (else in the middle)
};

const std::vector<Input> &inputs()
{
    static const std::vector<Input> all = {
        {"typical", in::typical_text(kSize), "  ", false},
        {"dense", in::dense_text(kSize), "  ", false},
        {"plain", in::plain_text(kSize), "  ", false},
        {"markers", in::all_markers_text(kSize), "zq", false},
        {"nesting", in::nesting_text(kSize), "zq", false},
        {"word", in::word_text(kSize), "zz", true},
        {"high", in::high_text(kSize), "\x80\x80", true},
        {"spaces", std::string(kSize, ' '), "zq", true},
        {"braces", in::braces_text(kSize), "  ", false},
        {"deep", in::deep_text(kSize), "zq", false},
        {"periodic", in::periodic_text(kSize), in::periodic_pattern(), false},
    };
    return all;
}

// One benchmark's own copy of its input, and what the calls need.
struct Case {
    explicit Case(const Input &input, std::size_t size)
        : original(input.text.substr(0, size)), buffer(original.size() + 1 + kAlign),
          pattern(input.pattern.begin(), input.pattern.end()), length(static_cast<int16_t>(original.size()))
    {
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        start = buffer.data() + (kAlign - address % kAlign) % kAlign;
        restore();
        start[original.size()] = 0;
        pattern.push_back(0);
        caret = input.caret_at_start ? int16_t{1} : static_cast<int16_t>(length / 2 + 1);
        // The last link start and the 31 after it, for ConvertMarkers.
        for (std::size_t i = 0; i < original.size(); ++i)
            if (original[i] == 1)
                ++link_starts, last_link = i;
        if (link_starts > 0)
            link_end = original.find('\x1f', last_link);
    }
    // Every text starts on a cache line, so that how it falls into the cache
    // is the same in every run and in both processes: a 32,767-byte text
    // fills the first level of a 32 KiB cache, and one starting mid-line
    // takes a line more than it holds.
    unsigned char *text() { return start; }

    // Copies the input back after a call that rewrote it: 16 bytes at a
    // time (the C library's memcpy of this size is slower on some machines
    // than the call being measured). It is left out of the time measured
    // (run_rewriting).
    void restore()
    {
        std::size_t i = 0;
        for (; i + 16 <= original.size(); i += 16)
            __builtin_memcpy(text() + i, original.data() + i, 16);
        for (; i < original.size(); ++i)
            text()[i] = static_cast<unsigned char>(original[i]);
    }

    std::string original;
    static constexpr std::size_t kAlign = 64;
    std::vector<unsigned char> buffer; // the text, and room to align it
    unsigned char *start;              // where the text starts in it
    std::vector<unsigned char> pattern;
    int16_t length;
    int16_t caret;
    int16_t link_starts = 0;
    std::size_t last_link = 0, link_end = std::string::npos;
};

using Call = std::function<void(Case &)>;

int16_t sink;

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);

// A caret with nothing selected.
template <Validator validate>
void validate_at_caret(Case &c)
{
    int16_t s = c.caret, e = c.caret;
    sink = validate(c.text(), reinterpret_cast<const unsigned char *>(""), &s, &e);
}

struct Export {
    const char *name;
    Call call;
    double typical_bound; // on typical topic text; 0: only the bound for any input
    // Whether its time stays the same however long the text: it reads a
    // byte or two, or no text at all.
    bool fixed_time = false;
};

constexpr double kAnyInputBound = 25;

// The calls measured. Searches look for something the text does not hold
// where that makes them read the whole text.
const std::vector<Export> &exports()
{
    static const std::vector<Export> table = {
        {"MarkerBalance", [](Case &c) { sink = MarkerBalance(c.text(), 0, c.length); }, 4},
        {"MarkerType", [](Case &c) { sink = MarkerType(c.text(), static_cast<int16_t>(c.length + 1)); }, 0},
        {"FindPrevInstr",
         [](Case &c) { sink = FindPrevInstr(c.text(), c.pattern.data(), static_cast<int16_t>(c.length + 1)); }, 4},
        {"GetMarkers",
         [](Case &c) {
             int16_t text_type, font_pos;
             sink = GetMarkers(c.text(), static_cast<int16_t>(c.length + 1), &text_type, &font_pos);
         },
         8},
        {"ConvertMarkers",
         [](Case &c) {
             sink = ConvertMarkers(c.text(), c.link_starts > 0 ? c.link_starts : 1, 1, 31);
             if (sink == 0) { // put the pair back for the next call
                 c.text()[c.last_link] = 1;
                 c.text()[c.link_end] = 31;
             }
         },
         4},
        {"MarkerCount", [](Case &c) { sink = MarkerCount(c.text(), c.length, 31); }, 4},
        {"MarkerTotal", [](Case &c) { sink = MarkerTotal(c.text(), 31); }, 4},
        {"ValidateJump", validate_at_caret<ValidateJump>, 0},
        {"ValidatePopUp", validate_at_caret<ValidatePopUp>, 0},
        {"ValidateBitMap", validate_at_caret<ValidateBitMap>, 0},
        {"ValidateFont", validate_at_caret<ValidateFont>, 0},
        {"ValidateIndent", validate_at_caret<ValidateIndent>, 0},
        {"AnyMarker", [](Case &c) { sink = AnyMarker(c.text(), 1, static_cast<int16_t>(c.length + 1)); }, 4},
        {"IsWordDelimiter", [](Case &c) { sink = IsWordDelimiter(c.text()); }, 0, true},
        {"RemoveMarkers", // rewrites its input: measured by run_rewriting
         [](Case &c) { sink = RemoveMarkers(c.text()); },
         8},
        {"MarkerFindStart",
         [](Case &c) {
             int16_t start = c.length, mode = 0;
             sink = MarkerFindStart(c.text(), &start, &mode);
         },
         0},
        {"MarkerFindEnd",
         [](Case &c) {
             int16_t end = 1;
             const int16_t mode = 3;
             sink = MarkerFindEnd(c.text(), &end, &mode);
         },
         0},
        {"FindNextMarker",
         [](Case &c) {
             int16_t position = 1;
             sink = FindNextMarker(c.text(), &position, 30);
         },
         4},
        {"InsideMarker", [](Case &c) { sink = InsideMarker(c.text(), static_cast<int16_t>(c.length + 1)); }, 0},
        {"ReplaceSpaces", // rewrites its input: measured by run_rewriting
         [](Case &c) { sink = ReplaceSpaces(c.text()); },
         6},
        {"GetFileTS",
         [](Case &) {
             char stamp[11];
             sink = GetFileTS(reinterpret_cast<const unsigned char *>("."), stamp);
         },
         0, true},
        {"CInstrExtAsc", [](Case &c) { sink = CInstrExtAsc(1, c.text()); }, 4},
        {"FindMatchingBrace", [](Case &c) { sink = FindMatchingBrace(c.text(), 1); }, 4},
        {"GetParseStatus",
         [](Case &c) {
             int16_t offset = 0;
             sink = GetParseStatus(c.text(), 1, &offset);
         },
         0},
        {"WhereUnBalanced", [](Case &c) { sink = WhereUnBalanced(c.text(), 0, c.length); }, 8},
    };
    return table;
}

// The exports that rewrite their input, which is copied back between calls.
bool copies_back(const std::string &name) { return name == "RemoveMarkers" || name == "ReplaceSpaces"; }

// Whether nine bytes in ten or more of the input are markers.
bool nearly_all_markers(const std::string &input)
{
    for (const Input &i : inputs())
        if (i.name == input) {
            std::size_t markers = 0;
            for (const char ch : i.text)
                markers += (ch >= 1 && ch <= 7) || ch == 28 || ch == 29 || ch == 31;
            return markers * 10 >= i.text.size() * 9;
        }
    return false;
}

// The bound on an export's time over an input of kSize bytes, as a multiple
// of strlen's.
double bound(const std::string &name, const std::string &input)
{
    if (name == "WhereUnBalanced" && nearly_all_markers(input))
        return 100;
    if (name == "FindPrevInstr" && input == "periodic")
        return 200; // a nearly periodic search string over two letters
    if (name == "GetParseStatus" && input == "plain")
        return 4; // plain bytes
    for (const Export &e : exports())
        if (e.name == name && input == "typical" && e.typical_bound > 0)
            return e.typical_bound;
    return kAnyInputBound;
}

// The tiny texts' bound, as a multiple of a call of WEP, for texts of up to
// kTinyHeld bytes; GetFileTS, which asks the file system and reads no text,
// is shown but not held to it.
constexpr double kTinyBound = 6;
constexpr std::size_t kTinyHeld = 16;

void run_strlen(benchmark::State &state, const Input &input, std::size_t size)
{
    Case c(input, size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.text());
        benchmark::DoNotOptimize(std::strlen(reinterpret_cast<const char *>(c.text())));
        benchmark::ClobberMemory();
    }
}

void run_export(benchmark::State &state, const Call &call, const Input &input, std::size_t size)
{
    Case c(input, size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.text());
        call(c);
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The rewriting calls: in every iteration the input is copied back and read
// once more, untimed, and then only the call is timed with the clock. The
// copy reads the original as it writes the text, so that it leaves only half
// of the text in the first-level cache; read once more, the text is all
// there, as every other call's text is (and strlen's). The clock's own cost,
// the time between two readings of it one after the other, is taken off (a
// difference below nothing is counted as nothing).
void run_rewriting(benchmark::State &state, const Call &call, const Input &input, std::size_t size)
{
    using Clock = std::chrono::steady_clock;
    Case c(input, size);
    for (auto _ : state) {
        c.restore();
        benchmark::DoNotOptimize(std::strlen(reinterpret_cast<const char *>(c.text())));
        benchmark::ClobberMemory();
        const auto before = Clock::now();
        const auto start = Clock::now();
        call(c);
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        const std::chrono::duration<double> call_time = end - start, clock_time = start - before;
        state.SetIterationTime(std::fmax(call_time.count() - clock_time.count(), 0.0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

std::string tiny_name(std::size_t size) { return "tiny" + std::to_string(size); }

using Times = std::map<std::string, double>; // nanoseconds per call, by benchmark name

// Keeps the least time of every benchmark's repetitions.
void keep_least(Times &times, const std::vector<benchmark::BenchmarkReporter::Run> &runs)
{
    for (const auto &run : runs) {
        if (run.error_occurred || run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration)
            continue;
        const std::string name = run.run_name.function_name;
        const double t = run.GetAdjustedRealTime();
        const auto it = times.find(name);
        if (it == times.end() || t < it->second)
            times[name] = t;
    }
}

// In the child: only the times, one "name ns" line each, for the parent.
class TimesReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override { keep_least(times_, runs); }
    void Finalize() override
    {
        for (const auto &[name, t] : times_)
            std::printf("%s %.3f\n", name.c_str(), t);
    }

private:
    Times times_;
};

// The times of the byte-by-byte implementation, from a child process run
// with the same arguments (so the same filter, repetitions and minimum
// times) and TAGWEFT_SCAN=scalar; only an output file, which the child
// would overwrite, is left to the parent.
Times scalar_times(const std::vector<std::string> &args)
{
    std::string command = "TAGWEFT_SCAN=scalar TAGWEFT_BENCH_TIMES_ONLY=1";
    for (const std::string &a : args) {
        if (a.rfind("--benchmark_out", 0) == 0)
            continue;
        command += " '";
        for (char ch : a)
            command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        command += "'";
    }
    Times times;
    FILE *child = popen(command.c_str(), "r");
    if (child == nullptr)
        return times;
    char name[256];
    double t;
    while (std::fscanf(child, "%255s %lf", name, &t) == 2)
        times[name] = t;
    pclose(child);
    return times;
}

// Keeps every run's time per call, and prints the summary at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::vector<std::string> args) : args_(std::move(args)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        keep_least(ns_, runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const char *forced = std::getenv("TAGWEFT_SCAN");
        std::printf("\nScanning: %s; beside it, byte by byte (TAGWEFT_SCAN=scalar, run as a child process).\n",
                    forced != nullptr ? forced : "as the library chooses");
        scalar_ = scalar_times(args_);
        int outside = 0;

        std::printf("\nAt %zu bytes: time as a multiple of strlen over the same length / its bound\n"
                    "(RemoveMarkers and ReplaceSpaces timed without copying their input back)\n",
                    kSize);
        header();
        for (const Export &e : exports()) {
            std::printf("%-18s", e.name);
            for (const Input &input : inputs()) {
                const double r = ratio(ns_, e.name, input.name);
                const double b = bound(e.name, input.name);
                if (std::isnan(r)) {
                    std::printf(" %11s", "-");
                    continue;
                }
                const bool out = !(r <= b);
                outside += out;
                std::printf(" %6.2f/%-3.0f%s", r, b, out ? "!" : " ");
            }
            std::printf("\n");
        }
        std::printf("%-18s", "strlen (ns)");
        for (const Input &input : inputs())
            std::printf(" %11.0f", time(ns_, "strlen", input.name));
        std::printf("\n(each ratio taken to the least of these, %.0f ns)\n", strlen_time(ns_));

        int slower = 0;
        // Each time as a multiple of strlen's median time over the inputs in
        // its own process, so that a change in the machine's speed between
        // the two processes cancels out. The median, of runs spread all
        // through the process, moves little with one strlen run that
        // happened to be quick or slow, where the least would move with it.
        // A call whose time does not grow with the text (IsWordDelimiter,
        // GetFileTS) does the same work on every input and tiny text: its
        // time is its least over them all, as strlen's is in the bounds. A
        // call of a few nanoseconds comes out a tenth or two longer in some
        // runs than in others, by where the run's data happen to lie; so
        // does WEP, which therefore cannot stand for the machine's speed
        // across two processes either.
        int missing = 0;
        for (const auto &entry : ns_)
            missing += scalar_.count(entry.first) == 0;
        std::printf("\nChosen implementation's time over the byte-by-byte one's, each taken as a multiple of\n"
                    "strlen's median over the inputs in its own run; for IsWordDelimiter and GetFileTS, their\n"
                    "least time over the inputs and tiny texts ('!' above 1.10)\n");
        if (missing > 0)
            std::printf("(the byte-by-byte run gave no time for %d of the benchmarks run here)\n", missing);
        header();
        for (const Export &e : exports()) {
            std::printf("%-18s", e.name);
            for (const Input &input : inputs()) {
                const double r = (compared_time(ns_, e, input) / yardstick(ns_)) /
                                 (compared_time(scalar_, e, input) / yardstick(scalar_));
                if (std::isnan(r)) {
                    std::printf(" %11s", "-");
                    continue;
                }
                const bool out = r > 1.10;
                slower += out;
                std::printf(" %10.2f%s", r, out ? "!" : " ");
            }
            std::printf("\n");
        }

        std::printf("\nGrowth of time per byte from %zu to %zu bytes (1 or less is linear)\n", kSmallSize, kSize);
        header();
        for (const Export &e : exports()) {
            std::printf("%-18s", e.name);
            for (const Input &input : inputs()) {
                const double g = (time(ns_, e.name, input.name) / kSize) /
                                 (time(ns_, e.name, std::string(input.name) + "/small") / kSmallSize);
                std::printf(" %11.2f", g);
            }
            std::printf("\n");
        }

        std::printf("\nTiny texts: time as a multiple of a call of WEP (%.1f ns, its median beside them); bound %.0f up to %zu bytes\n",
                    wep_time(ns_), kTinyBound, kTinyHeld);
        std::printf("%-18s", "export");
        for (std::size_t size : kTinySizes)
            std::printf(" %8zu B", size);
        std::printf("\n");
        for (const Export &e : exports()) {
            std::printf("%-18s", e.name);
            const bool held = std::strcmp(e.name, "GetFileTS") != 0;
            for (std::size_t size : kTinySizes) {
                const double r = time(ns_, e.name, tiny_name(size)) / wep_time(ns_);
                if (std::isnan(r)) {
                    std::printf(" %10s", "-");
                    continue;
                }
                const bool out = held && size <= kTinyHeld && !(r <= kTinyBound);
                outside += out;
                std::printf(" %9.2f%s", r, out ? "!" : held ? " " : "*");
            }
            std::printf("\n");
        }
        std::printf("(* not held to the bound: it asks the file system)\n");
        std::printf("\n%d ratio(s) outside their bounds; %d case(s) more than 10%% slower than byte by byte.\n",
                    outside, slower);
    }

private:
    void header() const
    {
        std::printf("%-18s", "export");
        for (const Input &input : inputs())
            std::printf(" %11s", input.name);
        std::printf("\n");
    }

    // An export's time over an input as a multiple of strlen's. strlen reads every byte of every
    // input alike, so its least time over all inputs stands for each: the
    // one least disturbed by other work on the machine.
    static double ratio(const Times &times, const std::string &name, const std::string &input)
    {
        return time(times, name, input) / strlen_time(times);
    }

    // An export's time on an input in the two implementations' comparison.
    static double compared_time(const Times &times, const Export &e, const Input &input)
    {
        if (!e.fixed_time)
            return time(times, e.name, input.name);
        double least = NAN;
        for (const Input &i : inputs())
            least = std::fmin(least, time(times, e.name, i.name));
        for (std::size_t size : kTinySizes)
            least = std::fmin(least, time(times, e.name, tiny_name(size)));
        return least;
    }

    // The yardstick of the two implementations' comparison.
    static double yardstick(const Times &times)
    {
        std::vector<double> all;
        for (const Input &input : inputs())
            if (const double t = time(times, "strlen", input.name); !std::isnan(t))
                all.push_back(t);
        if (all.empty())
            return NAN;
        return median(all);
    }

    // WEP's median time over its runs beside the tiny texts (it reads none
    // of them). The same few nanoseconds come out one or two tenths longer
    // in some runs than in others, by where the run's data happen to lie;
    // the median stands for the call as a host would see it.
    static double wep_time(const Times &times)
    {
        std::vector<double> all;
        for (std::size_t size : kTinySizes)
            if (const double t = time(times, "WEP", tiny_name(size)); !std::isnan(t))
                all.push_back(t);
        return all.empty() ? NAN : median(all);
    }

    static double median(std::vector<double> all)
    {
        std::sort(all.begin(), all.end());
        const std::size_t half = all.size() / 2;
        return all.size() % 2 == 1 ? all[half] : (all[half - 1] + all[half]) / 2;
    }

    static double strlen_time(const Times &times)
    {
        double least = NAN;
        for (const Input &input : inputs())
            least = std::fmin(least, time(times, "strlen", input.name));
        return least;
    }

    static double time(const Times &times, const std::string &name, const std::string &input)
    {
        const auto it = times.find(name + "/" + input);
        return it == times.end() ? NAN : it->second;
    }

    std::vector<std::string> args_;
    Times ns_, scalar_;
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    auto given = [&args](const char *flag) {
        return std::any_of(args.begin(), args.end(), [flag](const std::string &a) { return a.rfind(flag, 0) == 0; });
    };
    // Unless told otherwise, three repetitions of every benchmark, run in an
    // order shuffled among all the others, and each time the least of them:
    // a spell in which other work slows the machine then falls on different
    // benchmarks in each repetition, instead of on every run of a few.
    if (!given("--benchmark_repetitions"))
        args.emplace_back("--benchmark_repetitions=3");
    if (!given("--benchmark_enable_random_interleaving"))
        args.emplace_back("--benchmark_enable_random_interleaving=true");
    // Each benchmark's own minimum time, unless --benchmark_min_time sets
    // one for all (CI runs it so, briefly).
    const bool min_time_given = given("--benchmark_min_time");
    auto min_time = [min_time_given](benchmark::internal::Benchmark *b, double seconds) {
        if (!min_time_given)
            b->MinTime(seconds);
    };
    for (const Input &input : inputs()) {
        const std::string suffix = std::string("/") + input.name;
        min_time(benchmark::RegisterBenchmark(("strlen" + suffix).c_str(), run_strlen, input, kSize), 0.05);
        for (const Export &e : exports()) {
            const auto run = copies_back(e.name) ? run_rewriting : run_export;
            auto *b = benchmark::RegisterBenchmark((e.name + suffix).c_str(), run, e.call, input, kSize);
            auto *small =
                benchmark::RegisterBenchmark((e.name + suffix + "/small").c_str(), run, e.call, input, kSmallSize);
            if (copies_back(e.name)) {
                b->UseManualTime();
                small->UseManualTime();
            }
            min_time(b, 0.05);
            min_time(small, 0.02);
        }
    }
    // WEP through the same harness as the exports, so that the harness's own
    // cost is in both times, once beside each tiny text.
    static const Call wep = [](Case &) { sink = WEP(1); };
    // On tiny texts the clock would cost more than the call: the rewriting
    // calls are timed there together with copying their few bytes back.
    for (std::size_t size : kTinySizes) {
        min_time(benchmark::RegisterBenchmark(("WEP/" + tiny_name(size)).c_str(), run_export, wep, inputs()[0], size),
                 0.05);
        for (const Export &e : exports()) {
            const Call call = copies_back(e.name) ? Call([&e](Case &c) {
                e.call(c);
                c.restore();
            })
                                                  : e.call;
            min_time(benchmark::RegisterBenchmark((e.name + std::string("/") + tiny_name(size)).c_str(), run_export,
                                                  call, inputs()[0], size),
                     0.02);
        }
    }
    std::vector<char *> flags;
    for (std::string &a : args)
        flags.push_back(a.data());
    int count = static_cast<int>(flags.size());
    benchmark::Initialize(&count, flags.data());
    if (benchmark::ReportUnrecognizedArguments(count, flags.data()))
        return 1;
    if (std::getenv("TAGWEFT_BENCH_TIMES_ONLY") != nullptr) {
        TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        SummaryReporter reporter(args);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
