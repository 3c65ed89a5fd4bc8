// SPDX-License-Identifier: MIT
// Every export over easy and hard inputs of 32,766 bytes, and over tiny
// texts, with strlen over each input (and a call of WEP, for the tiny texts)
// measured in the same run as the yardstick; strlen's least time over the
// inputs, which it reads alike, stands for all of them. Beside the exports
// run the reference kernels of their families (reference.hpp): one pass that
// measures the text and counts or finds, the least any export of the family
// could take. The benchmark runs once with the scanning implementation the
// library chooses (or the one TAGWEFT_SCAN names) and once more in a child
// process forced to the byte-by-byte one, with the same arguments. Its
// summary gives every time as a multiple of its yardstick beside the bound it
// is held to, the chosen implementation against the byte-by-byte one (each
// process's times taken to yardsticks of its own), and marks with '!' what
// lies outside.
//
// The yardstick is the C runtime's strlen where that is a fast one (glibc's),
// and elsewhere the reference kernels' vector strlen, which reads the text as
// fast: the C runtime of the Windows builds (msvcrt) goes byte by byte under
// wine. Both are shown.
//
// Each time is the least of the repetitions run (harness.hpp), the one least
// disturbed by other work on the machine. A benchmark, not a test: it never
// fails on times.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "harness.hpp"
#include "inputs.hpp"
#include "reference.hpp"
#include "tagweft.h"

namespace {

namespace in = tagweft::bench;
using in::clobber;
using in::keep;
using in::Times;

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

// `a` and `b` at random: with a pattern cut from it and its last byte one
// that never occurs, every pair of adjacent bytes but the last is common.
std::string two_letters(std::size_t size)
{
    std::mt19937 rng(3);
    std::string s(size, 'a');
    for (char &c : s)
        c = rng() % 2 == 0 ? 'a' : 'b';
    return s;
}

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
        {"ab-random", two_letters(kSize), two_letters(kSize).substr(kSize / 2, 63) + 'c', false},
    };
    return all;
}

// Hard inputs for FindPrevInstr alone, each searched over the whole text and
// held to the any-input bound: a search string that agrees with the text
// almost everywhere but never wholly, where a filter that lines up at nearly
// every place, or a shift that moves by a byte at a time, costs most.
// Beside the exports' table, not in it, so that no other export runs them.
const std::vector<Input> &hard_searches()
{
    static const std::vector<Input> all = [] {
        const std::string ab = two_letters(kSize);
        // The text's own 63 bytes with one of them changed.
        auto one_changed = [&ab](std::size_t at) {
            std::string p = ab.substr(kSize / 2, 63);
            p[at] = p[at] == 'a' ? 'b' : 'a';
            return p;
        };
        // Runs of 31 `a` closed by `b`, and strings that break that period.
        const std::string run = std::string(31, 'a');
        return std::vector<Input>{
            {"hard-ab-start", ab, one_changed(0), false},
            {"hard-ab-middle", ab, one_changed(31), false},
            {"hard-ab-end", ab, one_changed(62), false},
            {"hard-a31b-c", in::repeated(run + "b", kSize), run + "b" + run + "c", false},
            {"hard-a31b-a30b", in::repeated(run + "b", kSize), run + "b" + run.substr(1) + "b", false},
            {"hard-a31b-a32", in::repeated(run + "b", kSize), "b" + run + "a", false},
        };
    }();
    return all;
}

// One benchmark's own copy of its input, and what the calls need.
struct Case {
    explicit Case(const Input &input, std::size_t size)
        : original(input.text.substr(0, size)), buffer(original.size() + 1 + kPage + kPlace),
          pattern(input.pattern.begin(), input.pattern.end()), length(static_cast<int16_t>(original.size()))
    {
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        start = buffer.data() + (kPage - address % kPage) % kPage + kPlace;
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
    // Every text starts at the same place within a page, in every run, in
    // both processes and on every platform: on a cache line, as a 32,767-byte
    // text fills the first level of a 32 KiB cache and one starting mid-line
    // takes a line more than it holds; and at one distance from the page's
    // start, so that the platforms' rows time the same placement of a text
    // among the addresses the processor tells apart by their low 12 bits
    // (the stack's, the other buffers'). The heap gives no such place by
    // itself: glibc's addresses move from run to run, wine's stay where one
    // build put them.
    unsigned char *text() { return start; }

    // Copies the input back after a call that rewrote it: 16 bytes at a
    // time (the C library's memcpy of this size is slower on some machines
    // than the call being measured). It is left out of the time measured
    // (rewriting).
    void restore()
    {
        std::size_t i = 0;
        for (; i + 16 <= original.size(); i += 16)
            __builtin_memcpy(text() + i, original.data() + i, 16);
        for (; i < original.size(); ++i)
            text()[i] = static_cast<unsigned char>(original[i]);
    }

    // A rewriting call copies its input back itself where the harness
    // times the copy with the call (tiny texts): that way it makes no more
    // calls than any other export.
    void after_rewrite()
    {
        if (restore_after_call)
            restore();
    }
    bool restore_after_call = false;

    std::string original;
    static constexpr std::size_t kPage = 4096;
    // A cache line's start away from both ends of the page.
    static constexpr std::size_t kPlace = 33 * 64;
    std::vector<unsigned char> buffer; // the text, and room to place it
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

// What an export is held to, as a multiple of strlen over its text: counts
// and searches, and the exports that work at each marker, on typical text;
// position checks on every input (they look at a few bytes around a
// position, and their worst case is a text where that finds nothing).
enum class Kind { count_or_search, per_marker, position_check, other };

// The reference kernel an export is set beside: the fused pass of its
// family.
enum class Family { none, count, find, high };

struct Export {
    const char *name;
    Call call;
    Kind kind;
    Family family;
    // Whether its time stays the same however long the text: it reads a
    // byte or two, or no text at all.
    bool fixed_time = false;
};

constexpr double kCountOrSearchBound = 2, kPerMarkerBound = 3, kPositionCheckBound = 1.5, kAnyInputBound = 15;

// The last occurrence of the input's search string in the whole text.
void find_prev_instr(Case &c)
{
    sink = FindPrevInstr(c.text(), c.pattern.data(), static_cast<int16_t>(c.length + 1));
}

// The calls measured. Searches look for something the text does not hold
// where that makes them read the whole text.
const std::vector<Export> &exports()
{
    using K = Kind;
    using F = Family;
    static const std::vector<Export> table = {
        {"MarkerBalance", [](Case &c) { sink = MarkerBalance(c.text(), 0, c.length); }, K::count_or_search,
         F::count},
        {"MarkerType", [](Case &c) { sink = MarkerType(c.text(), static_cast<int16_t>(c.length + 1)); },
         K::position_check, F::find},
        {"FindPrevInstr", find_prev_instr, K::count_or_search, F::find},
        {"GetMarkers",
         [](Case &c) {
             int16_t text_type, font_pos;
             sink = GetMarkers(c.text(), static_cast<int16_t>(c.length + 1), &text_type, &font_pos);
         },
         K::per_marker, F::count},
        {"ConvertMarkers",
         [](Case &c) {
             sink = ConvertMarkers(c.text(), c.link_starts > 0 ? c.link_starts : 1, 1, 31);
             if (sink == 0) { // put the pair back for the next call
                 c.text()[c.last_link] = 1;
                 c.text()[c.link_end] = 31;
             }
         },
         K::count_or_search, F::count},
        {"MarkerCount", [](Case &c) { sink = MarkerCount(c.text(), c.length, 31); }, K::count_or_search, F::count},
        {"MarkerTotal", [](Case &c) { sink = MarkerTotal(c.text(), 31); }, K::count_or_search, F::count},
        {"ValidateJump", validate_at_caret<ValidateJump>, K::position_check, F::find},
        {"ValidatePopUp", validate_at_caret<ValidatePopUp>, K::position_check, F::find},
        {"ValidateBitMap", validate_at_caret<ValidateBitMap>, K::position_check, F::find},
        {"ValidateFont", validate_at_caret<ValidateFont>, K::position_check, F::find},
        {"ValidateIndent", validate_at_caret<ValidateIndent>, K::position_check, F::find},
        {"AnyMarker", [](Case &c) { sink = AnyMarker(c.text(), 1, static_cast<int16_t>(c.length + 1)); },
         K::count_or_search, F::find},
        {"IsWordDelimiter", [](Case &c) { sink = IsWordDelimiter(c.text()); }, K::other, F::none, true},
        {"RemoveMarkers", // rewrites its input: measured by run_rewriting
         [](Case &c) {
             sink = RemoveMarkers(c.text());
             c.after_rewrite();
         },
         K::per_marker, F::count},
        {"MarkerFindStart",
         [](Case &c) {
             int16_t start = c.length, mode = 0;
             sink = MarkerFindStart(c.text(), &start, &mode);
         },
         K::position_check, F::find},
        {"MarkerFindEnd",
         [](Case &c) {
             int16_t end = 1;
             const int16_t mode = 3;
             sink = MarkerFindEnd(c.text(), &end, &mode);
         },
         K::position_check, F::find},
        {"FindNextMarker",
         [](Case &c) {
             int16_t position = 1;
             sink = FindNextMarker(c.text(), &position, 30);
         },
         K::count_or_search, F::find},
        {"InsideMarker", [](Case &c) { sink = InsideMarker(c.text(), static_cast<int16_t>(c.length + 1)); },
         K::position_check, F::find},
        {"ReplaceSpaces", // rewrites its input: measured by run_rewriting
         [](Case &c) {
             sink = ReplaceSpaces(c.text());
             c.after_rewrite();
         },
         K::per_marker, F::count},
        {"GetFileTS",
         [](Case &) {
             char stamp[11];
             sink = GetFileTS(reinterpret_cast<const unsigned char *>("."), stamp);
         },
         K::other, F::none, true},
        {"CInstrExtAsc", [](Case &c) { sink = CInstrExtAsc(1, c.text()); }, K::count_or_search, F::high},
        {"FindMatchingBrace", [](Case &c) { sink = FindMatchingBrace(c.text(), 1); }, K::count_or_search,
         F::count},
        {"GetParseStatus",
         [](Case &c) {
             int16_t offset = 0;
             sink = GetParseStatus(c.text(), 1, &offset);
         },
         K::count_or_search, F::count},
        {"WhereUnBalanced", [](Case &c) { sink = WhereUnBalanced(c.text(), 0, c.length); }, K::per_marker,
         F::count},
    };
    return table;
}

// The exports that rewrite their input, which is copied back between calls.
bool copies_back(const std::string &name) { return name == "RemoveMarkers" || name == "ReplaceSpaces"; }

// The bound on an export's time over an input of kSize bytes, as a multiple
// of strlen's.
double bound(const Export &e, const std::string &input)
{
    if (e.kind == Kind::position_check)
        return kPositionCheckBound;
    if (input == "typical" && e.kind == Kind::count_or_search)
        return kCountOrSearchBound;
    if (input == "typical" && e.kind == Kind::per_marker)
        return kPerMarkerBound;
    return kAnyInputBound;
}

// The tiny texts' bounds, as multiples of a call of WEP: an empty text, and
// texts of up to kTinyHeld bytes; GetFileTS, which asks the file system and
// reads no text, is shown but not held to them.
constexpr double kEmptyBound = 1.5, kTinyBound = 4;
constexpr std::size_t kTinyHeld = 16;

double tiny_bound(std::size_t size) { return size == 0 ? kEmptyBound : size <= kTinyHeld ? kTinyBound : NAN; }

// The reference kernels, each with the name it is shown by.
struct Reference {
    Family family;
    const char *name;
    std::size_t (*kernel)(const unsigned char *);
};

const std::vector<Reference> &reference_kernels()
{
    const in::References &r = in::references();
    static const std::vector<Reference> table = {
        {Family::count, "fused-count", r.count_markers},
        {Family::find, "fused-find", r.find_set},
        {Family::high, "fused-find-high", r.find_high},
    };
    return table;
}

const char *reference_name(Family family)
{
    for (const Reference &r : reference_kernels())
        if (r.family == family)
            return r.name;
    return nullptr;
}

// The C runtime's strlen, called through a pointer so that the compiler
// neither inlines it nor knows the length.
std::size_t (*volatile runtime_strlen)(const char *) = std::strlen;

// The yardstick: the C runtime's strlen where that is glibc's vector form,
// the reference kernels' vector strlen elsewhere.
#ifdef __GLIBC__
constexpr bool kRuntimeYardstick = true;
#else
constexpr bool kRuntimeYardstick = false;
#endif

std::size_t yardstick_strlen(const unsigned char *text)
{
    return kRuntimeYardstick ? runtime_strlen(reinterpret_cast<const char *>(text)) : in::references().strlen(text);
}

// A benchmark that runs `body` on its own copy of the input, once untimed
// first so that the text and the code are in the cache.
in::Benchmark timed(std::string name, double min_time, const Input &input, std::size_t size, Call body,
                    bool restore_after_call = false)
{
    return {std::move(name), min_time,
            [body = std::move(body), &input, size, restore_after_call](std::uint64_t iterations) {
                Case c(input, size);
                c.restore_after_call = restore_after_call;
                body(c);
                const auto start = in::Clock::now();
                for (std::uint64_t i = 0; i < iterations; ++i) {
                    keep(c.text());
                    body(c);
                    keep(sink);
                    clobber();
                }
                return in::seconds_since(start);
            }};
}

// The rewriting calls: in every iteration the input is copied back and read
// once more, so that it lies in the first-level cache as every other call's
// text does, and only the call is timed, by the clock for single calls.
in::Benchmark rewriting(std::string name, double min_time, const Input &input, std::size_t size, Call call)
{
    return {std::move(name), min_time, [call = std::move(call), &input, size](std::uint64_t iterations) {
                Case c(input, size);
                std::uint64_t ticks = 0;
                for (std::uint64_t i = 0; i < iterations; ++i) {
                    c.restore();
                    keep(in::references().strlen(c.text()));
                    clobber();
                    const std::uint64_t start = in::CallClock::now();
                    call(c);
                    keep(sink);
                    clobber();
                    ticks += in::CallClock::now() - start;
                }
                return in::CallClock::seconds(ticks, iterations);
            }};
}

std::string tiny_name(std::size_t size) { return "tiny" + std::to_string(size); }

// This program's own file, to run it again as the child.
std::string own_path(const char *argv0)
{
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string(argv0);
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n))
                                                              : std::string(argv0);
#endif
}

// The times of the byte-by-byte implementation, from a child process run
// with the same arguments (so the same filter, repetitions and minimum
// times) and TAGWEFT_SCAN=scalar. The library reads the variable once, at
// its first call, so setting it now changes only the child's choice.
Times scalar_times(const std::string &self, const std::vector<std::string> &args)
{
#ifdef _WIN32
    _putenv_s("TAGWEFT_SCAN", "scalar");
    // cmd.exe takes off the outermost quotes of the line it runs.
    std::string command = "\"\"" + self + "\"";
    for (const std::string &a : args)
        command += " \"" + a + "\"";
    command += " --times-only\"";
    FILE *child = _popen(command.c_str(), "r");
#else
    setenv("TAGWEFT_SCAN", "scalar", 1);
    auto quoted = [](const std::string &a) {
        std::string q = "'";
        for (char ch : a)
            q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        return q + "'";
    };
    std::string command = quoted(self);
    for (const std::string &a : args)
        command += " " + quoted(a);
    command += " --times-only";
    FILE *child = popen(command.c_str(), "r");
#endif
    if (child == nullptr)
        return {};
    Times times = in::read_times(child);
#ifdef _WIN32
    _pclose(child);
#else
    pclose(child);
#endif
    return times;
}

double time(const Times &times, const std::string &name, const std::string &input)
{
    const auto it = times.find(name + "/" + input);
    return it == times.end() ? NAN : it->second;
}

double median(std::vector<double> all)
{
    if (all.empty())
        return NAN;
    std::sort(all.begin(), all.end());
    const std::size_t half = all.size() / 2;
    return all.size() % 2 == 1 ? all[half] : (all[half - 1] + all[half]) / 2;
}

// The yardstick's least time over the inputs: it reads every input alike,
// so that its least stands for each, the one least disturbed by other work
// on the machine.
double strlen_time(const Times &times)
{
    double least = NAN;
    for (const Input &input : inputs())
        least = std::fmin(least, time(times, "strlen", input.name));
    return least;
}

// An export's time over an input as a multiple of strlen's.
double ratio(const Times &times, const std::string &name, const std::string &input)
{
    return time(times, name, input) / strlen_time(times);
}

// The yardstick of the two implementations' comparison: strlen's median
// over the inputs. The median, of runs spread all through the process, moves
// little with one strlen run that happened to be quick or slow, where the
// least would move with it.
double compared_yardstick(const Times &times)
{
    std::vector<double> all;
    for (const Input &input : inputs())
        if (const double t = time(times, "strlen", input.name); !std::isnan(t))
            all.push_back(t);
    return median(all);
}

// An export's time on an input in the two implementations' comparison.
double compared_time(const Times &times, const Export &e, const Input &input)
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

// WEP's median time over its runs beside the tiny texts (it reads none of
// them). The same few nanoseconds come out one or two tenths longer in some
// runs than in others, by where the run's data happen to lie; the median
// stands for the call as a host would see it.
double wep_time(const Times &times)
{
    std::vector<double> all;
    for (std::size_t size : kTinySizes)
        if (const double t = time(times, "WEP", tiny_name(size)); !std::isnan(t))
            all.push_back(t);
    return median(all);
}

const char *platform()
{
#if defined(_WIN64)
    return "Windows x64";
#elif defined(_WIN32)
    return "Windows x86";
#elif defined(__x86_64__)
    return "Linux x86-64";
#else
    return "this platform";
#endif
}

void header(const char *first)
{
    std::printf("%-19s", first);
    for (const Input &input : inputs())
        std::printf(" %11s", input.name);
    std::printf("\n");
}

// The summary of a run: `ns` its own times, `scalar` the byte-by-byte
// child's.
void print_summary(const Times &ns, const Times &scalar)
{
    int outside = 0;
    std::printf("\nAt %zu bytes: time as a multiple of strlen over the same length / its bound\n"
                "(RemoveMarkers and ReplaceSpaces without copying their input back; above the exports,\n"
                "the reference kernels, each one pass that measures the text and either counts the\n"
                "markers, finds a byte of a set by one lookup (a byte no input holds), or finds the\n"
                "first byte above 127)\n",
                kSize);
    header("export");
    for (const Reference &r : reference_kernels()) {
        std::printf("%-19s", r.name);
        for (const Input &input : inputs())
            std::printf(" %11.2f", ratio(ns, r.name, input.name));
        std::printf("\n");
    }
    for (const Export &e : exports()) {
        std::printf("%-19s", e.name);
        for (const Input &input : inputs()) {
            const double r = ratio(ns, e.name, input.name);
            const double b = bound(e, input.name);
            if (std::isnan(r)) {
                std::printf(" %11s", "-");
                continue;
            }
            const bool out = !(r <= b);
            outside += out;
            std::printf(" %6.2f/%-3g%s", r, b, out ? "!" : " ");
        }
        std::printf("\n");
    }
    std::printf("%-19s", "strlen (ns)");
    for (const Input &input : inputs())
        std::printf(" %11.0f", time(ns, "strlen", input.name));
    std::printf("\n(each ratio taken to the least of these, %.0f ns)\n", strlen_time(ns));

    // Where the reference stops early (a byte above 127 in the text), the
    // ratio says nothing of how far the export is from one pass.
    std::printf("\nEach export beside the reference kernel of its family, both as multiples of strlen over\n"
                "typical text, and the export's time over the reference's; its highest over the inputs\n"
                "that the reference reads to the end\n");
    std::printf("%-19s %-19s %8s %8s %8s  %s\n", "export", "reference", "typical", "its ref", "ratio",
                "highest ratio to the reference");
    for (const Export &e : exports()) {
        const char *ref = reference_name(e.family);
        if (ref == nullptr)
            continue;
        const std::string fused = ref;
        double highest = NAN;
        const char *where = "-";
        for (const Input &input : inputs()) {
            if (!(ratio(ns, fused, input.name) >= 0.5))
                continue;
            const double q = time(ns, e.name, input.name) / time(ns, fused, input.name);
            if (!(q <= highest)) {
                highest = q;
                where = input.name;
            }
        }
        std::printf("%-19s %-19s %8.2f %8.2f %8.2f  ", e.name, ref, ratio(ns, e.name, "typical"),
                    ratio(ns, fused, "typical"), time(ns, e.name, "typical") / time(ns, fused, "typical"));
        if (std::isnan(highest))
            std::printf("-\n");
        else
            std::printf("%.2f %s\n", highest, where);
    }

    int slower = 0, missing = 0;
    for (const auto &entry : ns)
        missing += scalar.count(entry.first) == 0;
    // Each time as a multiple of strlen's median time over the inputs in
    // its own process, so that a change in the machine's speed between the
    // two processes cancels out. A call whose time does not grow with the
    // text (IsWordDelimiter, GetFileTS) does the same work on every input
    // and tiny text: its time is its least over them all, as strlen's is in
    // the bounds. WEP, whose few nanoseconds vary by a tenth or two from
    // one process to another, cannot stand for the machine's speed here.
    std::printf("\nChosen implementation's time over the byte-by-byte one's, each taken as a multiple of\n"
                "strlen's median over the inputs in its own run; for IsWordDelimiter and GetFileTS, their\n"
                "least time over the inputs and tiny texts ('!' above 1.10)\n");
    if (missing > 0)
        std::printf("(the byte-by-byte run gave no time for %d of the benchmarks run here)\n", missing);
    header("export");
    for (const Export &e : exports()) {
        std::printf("%-19s", e.name);
        for (const Input &input : inputs()) {
            const double r = (compared_time(ns, e, input) / compared_yardstick(ns)) /
                             (compared_time(scalar, e, input) / compared_yardstick(scalar));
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

    std::printf("\nFindPrevInstr on hard inputs: time as a multiple of strlen / its bound, and the chosen\n"
                "implementation's time over the byte-by-byte one's as above ('!' above 1.10)\n");
    for (const Input &input : hard_searches()) {
        const double r = ratio(ns, "FindPrevInstr", input.name);
        const double q = (time(ns, "FindPrevInstr", input.name) / compared_yardstick(ns)) /
                         (time(scalar, "FindPrevInstr", input.name) / compared_yardstick(scalar));
        if (std::isnan(r))
            continue;
        const bool out = !(r <= kAnyInputBound), slow = q > 1.10;
        outside += out;
        slower += slow;
        std::printf("%-19s %6.2f/%-3g%s %10.2f%s\n", input.name, r, kAnyInputBound, out ? "!" : " ", q,
                    slow ? "!" : " ");
    }

    std::printf("\nGrowth of time per byte from %zu to %zu bytes (1 or less is linear)\n", kSmallSize, kSize);
    header("export");
    for (const Export &e : exports()) {
        std::printf("%-19s", e.name);
        for (const Input &input : inputs()) {
            const double g = (time(ns, e.name, input.name) / kSize) /
                             (time(ns, e.name, std::string(input.name) + "/small") / kSmallSize);
            if (std::isnan(g))
                std::printf(" %11s", "-");
            else
                std::printf(" %11.2f", g);
        }
        std::printf("\n");
    }

    std::printf("\nTiny texts: time as a multiple of a call of WEP (%.1f ns, its median beside them); bound %g\n"
                "for the empty text, %g up to %zu bytes\n",
                wep_time(ns), kEmptyBound, kTinyBound, kTinyHeld);
    std::printf("%-19s", "export");
    for (std::size_t size : kTinySizes)
        std::printf(" %8zu B", size);
    std::printf("\n");
    for (const Export &e : exports()) {
        std::printf("%-19s", e.name);
        const bool held = std::strcmp(e.name, "GetFileTS") != 0;
        for (std::size_t size : kTinySizes) {
            const double r = time(ns, e.name, tiny_name(size)) / wep_time(ns);
            if (std::isnan(r)) {
                std::printf(" %10s", "-");
                continue;
            }
            const double b = tiny_bound(size);
            const bool out = held && !std::isnan(b) && !(r <= b);
            outside += out;
            std::printf(" %9.2f%s", r, out ? "!" : held ? " " : "*");
        }
        std::printf("\n");
    }
    std::printf("(* not held to the bounds: it asks the file system)\n");
    std::printf("\n%d ratio(s) outside their bounds; %d case(s) more than 10%% slower than byte by byte.\n",
                outside, slower);
}

// The whole report: which strlen is the yardstick, then the summary.
void print_report(const Times &ns, const Times &scalar)
{
    std::printf("Yardstick: %s. At %zu bytes of typical text the C runtime's strlen took %.0f ns, the\n"
                "reference kernels' vector strlen (%s) %.0f ns.\n",
                kRuntimeYardstick ? "the C runtime's strlen" : "the reference kernels' vector strlen", kSize,
                time(ns, "strlen-runtime", "typical"), in::references().name, time(ns, "strlen-vector", "typical"));
    print_summary(ns, scalar);
}

bool read_times_file(const std::string &name, Times &times)
{
    std::FILE *in = std::fopen(name.c_str(), "r");
    if (in == nullptr) {
        std::fprintf(stderr, "tagweft_bench: cannot read %s\n", name.c_str());
        return false;
    }
    times = in::read_times(in);
    std::fclose(in);
    return true;
}

// Whether the reference kernels give what their byte-by-byte forms give on
// every input, so that no figure beside the exports comes from a kernel
// that stops early.
bool references_agree()
{
    const in::References &r = in::references();
    for (const Input &input : inputs())
        for (const std::size_t size : {kSize, kSmallSize}) {
            Case c(input, size);
            const unsigned char *t = c.text();
            if (r.strlen(t) != in::bytewise::strlen(t) || r.count_markers(t) != in::bytewise::count_markers(t) ||
                r.find_set(t) != in::bytewise::find_set(t) || r.find_high(t) != in::bytewise::find_high(t)) {
                std::fprintf(stderr, "tagweft_bench: a reference kernel is wrong on %s\n", input.name);
                return false;
            }
        }
    return true;
}

void usage()
{
    std::printf("usage: tagweft_bench [--filter=REGEX] [--repetitions=N] [--min-time=SECONDS] [--times=FILE]\n"
                "  --filter       run only the benchmarks whose names contain a match\n"
                "  --repetitions  repetitions of every benchmark (3); each time is the least\n"
                "  --min-time     seconds every benchmark runs for at least (else its own)\n"
                "  --times        also write every time (ns per call, name and time a line) to FILE\n"
                "  --times-only   run no child and print only the times, as --times writes them\n"
                "  --report=FILE --report-scalar=FILE\n"
                "                 run nothing: the summary of times written before, of the chosen\n"
                "                 implementation and of the byte-by-byte one\n");
}

} // namespace

int main(int argc, char **argv)
{
    in::Options options;
    std::string times_file;
    bool times_only = false;         // the child: only the times, for the parent
    std::string report, report_scalar;
    std::vector<std::string> passed; // the arguments the child takes too
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&a](const char *flag) -> const char * {
            const std::size_t n = std::strlen(flag);
            return a.compare(0, n, flag) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char *v = value("--repetitions=")) {
            options.repetitions = std::max(1, std::atoi(v));
            passed.push_back(a);
        } else if (const char *v = value("--min-time=")) {
            options.min_time = std::atof(v);
            passed.push_back(a);
        } else if (const char *v = value("--filter=")) {
            options.filter = v;
            passed.push_back(a);
        } else if (const char *v = value("--times=")) {
            times_file = v;
        } else if (const char *v = value("--report=")) {
            report = v;
        } else if (const char *v = value("--report-scalar=")) {
            report_scalar = v;
        } else if (a == "--times-only") {
            times_only = true;
        } else if (a == "--help") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "tagweft_bench: unknown argument %s\n", a.c_str());
            usage();
            return 1;
        }
    }

    const char *forced = std::getenv("TAGWEFT_SCAN");
    if (!report.empty()) {
        Times ns, scalar;
        if (!read_times_file(report, ns) || !read_times_file(report_scalar, scalar))
            return 1;
        std::printf("%s. Scanning: %s; beside it, byte by byte (TAGWEFT_SCAN=scalar).\n", platform(),
                    forced != nullptr ? forced : "as the library chooses");
        print_report(ns, scalar);
        return 0;
    }

    if (!references_agree())
        return 1;
    std::vector<in::Benchmark> all;
    for (const Input &input : inputs()) {
        const std::string suffix = std::string("/") + input.name;
        all.push_back(timed("strlen" + suffix, 0.05, input, kSize,
                            [](Case &c) { keep(yardstick_strlen(c.text())); }));
        for (const Reference &r : reference_kernels())
            all.push_back(timed(r.name + suffix, 0.05, input, kSize,
                                [kernel = r.kernel](Case &c) { keep(kernel(c.text())); }));
        for (const Export &e : exports()) {
            const auto measured = [&e](std::string name, double min_time, const Input &text, std::size_t size) {
                return copies_back(e.name) ? rewriting(std::move(name), min_time, text, size, e.call)
                                           : timed(std::move(name), min_time, text, size, e.call);
            };
            all.push_back(measured(e.name + suffix, 0.05, input, kSize));
            all.push_back(measured(e.name + suffix + "/small", 0.02, input, kSmallSize));
        }
    }
    for (const Input &input : hard_searches())
        all.push_back(timed(std::string("FindPrevInstr/") + input.name, 0.05, input, kSize, find_prev_instr));
    // Both strlens over the typical text, to show the yardstick beside the
    // one it is not.
    all.push_back(timed("strlen-runtime/typical", 0.05, inputs()[0], kSize,
                        [](Case &c) { keep(runtime_strlen(reinterpret_cast<const char *>(c.text()))); }));
    all.push_back(timed("strlen-vector/typical", 0.05, inputs()[0], kSize,
                        [](Case &c) { keep(in::references().strlen(c.text())); }));
    // WEP through the same harness as the exports, so that the harness's own
    // cost is in both times, once beside each tiny text. On tiny texts the
    // rewriting calls are timed together with copying their few bytes back.
    for (std::size_t size : kTinySizes) {
        all.push_back(timed("WEP/" + tiny_name(size), 0.05, inputs()[0], size, [](Case &) { sink = WEP(1); }));
        for (const Export &e : exports()) {
            all.push_back(timed(e.name + std::string("/") + tiny_name(size), 0.02, inputs()[0], size, e.call,
                                copies_back(e.name)));
        }
    }

    if (times_only) {
        Times times = in::run_all(all, options);
        in::write_times(stdout, times);
        return 0;
    }
    std::printf("%s. Scanning: %s; beside it, byte by byte (TAGWEFT_SCAN=scalar, run as a child process).\n",
                platform(), forced != nullptr ? forced : "as the library chooses");
    std::fflush(stdout);
    Times ns = in::run_all(all, options);
    print_report(ns, scalar_times(own_path(argv[0]), passed));
    if (!times_file.empty()) {
        std::FILE *out = std::fopen(times_file.c_str(), "w");
        if (out == nullptr) {
            std::fprintf(stderr, "tagweft_bench: cannot write %s\n", times_file.c_str());
            return 1;
        }
        in::write_times(out, ns);
        std::fclose(out);
    }
    return 0;
}
