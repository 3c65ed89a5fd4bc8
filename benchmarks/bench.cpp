// Every export over three inputs (typical topic text, marker-dense text, text
// without markers) at three sizes, with strlen over the same buffer measured
// in the same run as the floor for anything that reads the whole text. After
// the runs a summary gives each export's time as a multiple of strlen's, its
// growth with the text's size, and the dense input against the typical one.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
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

using tagweft::bench::dense_text;
using tagweft::bench::plain_text;
using tagweft::bench::typical_text;

const std::size_t kSizes[] = {2048, 8192, 32766};
const char *const kInputs[] = {"typical", "dense", "plain"};

std::string make_input(const std::string &input, std::size_t size)
{
    if (input == "typical")
        return typical_text(size);
    if (input == "dense")
        return dense_text(size);
    return plain_text(size);
}

// One benchmark's own copy of its input, and what the calls need.
struct Case {
    explicit Case(const std::string &text)
        : original(text), buffer(text.begin(), text.end()), length(static_cast<int16_t>(text.size()))
    {
        buffer.push_back(0);
        middle = static_cast<int16_t>(length / 2 + 1);
        // The last link start and the 31 after it, for ConvertMarkers.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == 1)
                ++link_starts, last_link = i;
        if (link_starts > 0)
            link_end = text.find('\x1f', last_link);
    }
    unsigned char *text() { return buffer.data(); }

    // Copies the input back after a call that rewrote it: 16 bytes at a
    // time, which costs about as much as strlen (the C library's memcpy of
    // this size is slower on some machines than the call being measured).
    void restore()
    {
        std::size_t i = 0;
        for (; i + 16 <= original.size(); i += 16)
            __builtin_memcpy(buffer.data() + i, original.data() + i, 16);
        for (; i < original.size(); ++i)
            buffer[i] = static_cast<unsigned char>(original[i]);
    }

    std::string original;
    std::vector<unsigned char> buffer;
    int16_t length;
    int16_t middle;
    int16_t link_starts = 0;
    std::size_t last_link = 0, link_end = std::string::npos;
};

using Call = std::function<void(Case &)>;

int16_t sink;

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const char *, int16_t *, int16_t *);

// A caret in the middle of the text, with nothing selected.
template <Validator validate>
void validate_at_middle(Case &c)
{
    int16_t s = c.middle, e = c.middle;
    sink = validate(c.text(), "", &s, &e);
}

// The calls measured. Searches look for something the text does not hold
// where that makes them read the whole text.
const std::vector<std::pair<const char *, Call>> &exports()
{
    static const std::vector<std::pair<const char *, Call>> table = {
        {"MarkerBalance", [](Case &c) { sink = MarkerBalance(c.text(), 0, c.length); }},
        {"MarkerType", [](Case &c) { sink = MarkerType(c.text(), static_cast<int16_t>(c.length + 1)); }},
        {"FindPrevInstr",
         [](Case &c) {
             sink = FindPrevInstr(c.text(), reinterpret_cast<const unsigned char *>("zq"),
                                  static_cast<int16_t>(c.length + 1));
         }},
        {"GetMarkers",
         [](Case &c) {
             int16_t text_type, font_pos;
             sink = GetMarkers(c.text(), static_cast<int16_t>(c.length + 1), &text_type, &font_pos);
         }},
        {"ConvertMarkers",
         [](Case &c) {
             sink = ConvertMarkers(c.text(), c.link_starts > 0 ? c.link_starts : 1, 1, 31);
             if (sink == 0) { // put the pair back for the next call
                 c.buffer[c.last_link] = 1;
                 c.buffer[c.link_end] = 31;
             }
         }},
        {"MarkerCount", [](Case &c) { sink = MarkerCount(c.text(), c.length, 31); }},
        {"MarkerTotal", [](Case &c) { sink = MarkerTotal(c.text(), 31); }},
        {"ValidateJump", validate_at_middle<ValidateJump>},
        {"ValidatePopUp", validate_at_middle<ValidatePopUp>},
        {"ValidateBitMap", validate_at_middle<ValidateBitMap>},
        {"ValidateFont", validate_at_middle<ValidateFont>},
        {"ValidateIndent", validate_at_middle<ValidateIndent>},
        {"AnyMarker", [](Case &c) { sink = AnyMarker(c.text(), 1, static_cast<int16_t>(c.length + 1)); }},
        {"IsWordDelimiter", [](Case &c) { sink = IsWordDelimiter(c.text()); }},
        {"RemoveMarkers", // includes copying the input back, 16 bytes at a time
         [](Case &c) {
             sink = RemoveMarkers(c.text());
             c.restore();
         }},
        {"MarkerFindStart",
         [](Case &c) {
             int16_t start = c.length, mode = 0;
             sink = MarkerFindStart(c.text(), &start, &mode);
         }},
        {"MarkerFindEnd",
         [](Case &c) {
             int16_t end = 1;
             const int16_t mode = 3;
             sink = MarkerFindEnd(c.text(), &end, &mode);
         }},
        {"FindNextMarker",
         [](Case &c) {
             int16_t position = 1;
             sink = FindNextMarker(c.text(), &position, 30);
         }},
        {"InsideMarker", [](Case &c) { sink = InsideMarker(c.text(), static_cast<int16_t>(c.length + 1)); }},
        {"ReplaceSpaces", [](Case &c) { sink = ReplaceSpaces(c.text()); }},
        {"GetFileTS",
         [](Case &) {
             char stamp[11];
             sink = GetFileTS(".", stamp);
         }},
        {"CInstrExtAsc", [](Case &c) { sink = CInstrExtAsc(1, c.text()); }},
        {"FindMatchingBrace", [](Case &c) { sink = FindMatchingBrace(c.text(), 1); }},
        {"GetParseStatus",
         [](Case &c) {
             int16_t offset = 0;
             sink = GetParseStatus(c.text(), 1, &offset);
         }},
        {"WhereUnBalanced", [](Case &c) { sink = WhereUnBalanced(c.text(), 0, c.length); }},
    };
    return table;
}

void run_strlen(benchmark::State &state, const std::string &text)
{
    Case c(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.text());
        benchmark::DoNotOptimize(std::strlen(reinterpret_cast<const char *>(c.text())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void run_export(benchmark::State &state, const Call &call, const std::string &text)
{
    Case c(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.text());
        call(c);
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Keeps every run's time per call, and prints the summary at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred)
                ns_[run.run_name.function_name] = run.GetAdjustedRealTime(); // in nanoseconds
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::size_t full = kSizes[std::size(kSizes) - 1];
        std::printf("\nAt %zu bytes: time per call, and as a multiple of strlen over the same buffer\n", full);
        std::printf("%-18s", "export");
        for (const char *input : kInputs)
            std::printf(" %12s %8s", input, "x strlen");
        std::printf(" %8s %8s\n", "growth", "dense/ty");
        for (const auto &[name, call] : exports()) {
            std::printf("%-18s", name);
            for (const char *input : kInputs) {
                const double t = time(name, input, full);
                std::printf(" %9.0f ns %8.2f", t, t / time("strlen", input, full));
            }
            // Time per byte at the largest size over that at the smallest, on
            // the typical and the dense input; near 1 or below is linear.
            double growth = 0;
            for (const char *input : {"typical", "dense"})
                growth = std::fmax(growth, (time(name, input, full) / full) /
                                               (time(name, input, kSizes[0]) / kSizes[0]));
            std::printf(" %8.2f %8.2f\n", growth, time(name, "dense", full) / time(name, "typical", full));
        }
        std::printf("%-18s", "strlen");
        for (const char *input : kInputs)
            std::printf(" %9.0f ns %8.2f", time("strlen", input, full), 1.0);
        std::printf("\n");
    }

private:
    double time(const std::string &name, const std::string &input, std::size_t size) const
    {
        const auto it = ns_.find(name + "/" + input + "/" + std::to_string(size));
        return it == ns_.end() ? NAN : it->second;
    }

    std::map<std::string, double> ns_;
};

} // namespace

int main(int argc, char **argv)
{
    for (std::size_t size : kSizes) {
        for (const char *input : kInputs) {
            const std::string text = make_input(input, size);
            const std::string suffix = std::string("/") + input + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(("strlen" + suffix).c_str(), run_strlen, text)->MinTime(0.05);
            for (const auto &[name, call] : exports())
                benchmark::RegisterBenchmark((name + suffix).c_str(), run_export, call, text)->MinTime(0.05);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
