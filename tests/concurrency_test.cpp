// SPDX-License-Identifier: MIT
// Every export from several threads at once. Each thread has its own copies
// of the texts, selected texts, search strings and stamp buffer, and calls
// every export many times over; each call's outputs must be those that the
// same call gave on a single thread beforehand. Under ThreadSanitizer this
// also shows any data the library would share between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/generated.hpp"
#include "support/platform.hpp"
#include "support/text.hpp"
#include "tagweft.h"

using tagweft::test::Text;

namespace {

// Condenses one pass over the library into a flat list of integers and compares such lists whole,
// so two passes agree only if they append the same results in the same order. Inputs::make builds
// equal strings for whoever calls it, and run_every_export turns them into a Transcript. The test
// takes one transcript before any thread starts, then has the workers repeat the pass and count
// the rounds that differ. Because a worker reuses its Inputs in every round, a pass has to leave
// them as it found them. The fixture supplies a file whose modification time is fixed, so the
// stamp results are repeatable too.
constexpr int kThreads = 8;
constexpr int kRounds = 6;

using Transcript = std::vector<int>;

// The strings one thread works on, all its own.
struct Inputs {
    std::vector<Text> texts;
    std::vector<Text> scratch; // copies of the texts for the rewriting calls
    std::vector<Text> selected;
    std::vector<Text> patterns;
    std::string path;
    // Room for ten digits, as in 1000000000, and a terminator.
    char stamp[11];

    static Inputs make(const std::string &path)
    {
        Inputs in;
        for (const char *notation : {"", "a", "[1]link[31] and [2]pop[31]", "[3]bold[28] [7]indent\r\n line[29]",
                                     "[4]pic.bmp[31]x[5]y[31][6]", "{\\b bold {x}}} \\par [200]", "   word   "})
            in.texts.emplace_back(notation);
        for (const std::string &s : tagweft::test::generated_texts(
                 Text::decode("ab .\r\n[1][2][3][4][5][6][7][28][29][31]{}\\[200]"), 12, 300, 77))
            in.texts.push_back(Text::raw(s));
        std::string long_text(33000, 'w');
        // 97 is odd, so the multiples alternate in parity: index 0 gets a space, 97 gets byte 31,
        // 194 a space again.
        for (std::size_t i = 0; i < long_text.size(); i += 97)
            long_text[i] = i % 2 == 0 ? ' ' : '\x1f';
        in.texts.push_back(Text::raw(long_text));
        // Has to follow the last push into texts, because run_every_export uses one index for both
        // vectors.
        in.scratch = in.texts;
        for (const char *notation : {"", "word", "[1]", "[4]", "[3]", "[7]", "[31]", "[13]"})
            in.selected.emplace_back(notation);
        for (const char *notation : {"", " ", "[31]", "ab", "d}"})
            in.patterns.emplace_back(notation);
        in.path = path;
        return in;
    }
};

std::vector<int16_t> values_for(const Text &t)
{
    // The cap keeps n + 1 within int16_t: the 33,000-byte text gives n = 32766 and n + 1 = 32767.
    // Short texts produce duplicate values, which merely repeat calls.
    const int n = std::min<int>(t.length(), 32766);
    return {INT16_MIN, -1, 0, 1, 2, static_cast<int16_t>(n / 2), static_cast<int16_t>(n),
            static_cast<int16_t>(n + 1), INT16_MAX};
}

// 287 is 256 + 31, so its low byte equals marker 31 although the full value differs.
const int16_t kCodes[] = {-1, 0, 1, 3, 4, 5, 7, 28, 29, 31, 287};

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
const Validator kValidators[] = {ValidateJump, ValidatePopUp, ValidateBitMap, ValidateFont, ValidateIndent};

// Every export on every text of `in`, the outputs in order.
Transcript run_every_export(Inputs &in)
{
    Transcript out;
    // The test reads the transcript by position: the GetFileTS result is entry 2 and the parsed
    // stamp entry 4. Anything pushed earlier would shift both.
    out.push_back(LibMain(1, 2, 3, in.path.c_str()));
    out.push_back(WEP(0));

    // Wipes the previous round's stamp, so a call that writes nothing cannot pass on old digits.
    // An untouched buffer then records length 11 and value 0, since atoi stops at the first '#'.
    std::memset(in.stamp, '#', sizeof in.stamp);
    out.push_back(GetFileTS(reinterpret_cast<const unsigned char *>(in.path.c_str()), in.stamp));
    out.push_back(static_cast<int>(strnlen(in.stamp, sizeof in.stamp)));
    out.push_back(std::atoi(in.stamp));

    for (std::size_t t = 0; t < in.texts.size(); ++t) {
        const unsigned char *s = in.texts[t].data();
        const std::vector<int16_t> values = values_for(in.texts[t]);

        out.push_back(IsWordDelimiter(s));
        for (int16_t code : kCodes)
            out.push_back(MarkerTotal(s, code));
        for (int16_t a : values) {
            out.push_back(MarkerType(s, a));
            out.push_back(InsideMarker(s, a));
            // Set before every call, so an output the function leaves alone still records a known
            // value.
            int16_t type = 0, font = 0;
            out.push_back(GetMarkers(s, a, &type, &font));
            out.push_back(type);
            out.push_back(font);
            out.push_back(FindMatchingBrace(s, a));
            int16_t offset = 5;
            out.push_back(GetParseStatus(s, a, &offset));
            out.push_back(offset);
            out.push_back(CInstrExtAsc(a, s));
            for (const Text &p : in.patterns)
                out.push_back(FindPrevInstr(s, p.data(), a));
            for (int16_t code : kCodes) {
                out.push_back(MarkerCount(s, a, code));
                int16_t start = a, mode = code;
                out.push_back(MarkerFindStart(s, &start, &mode));
                out.push_back(start);
                out.push_back(mode);
                int16_t end = a;
                out.push_back(MarkerFindEnd(s, &end, &code));
                out.push_back(end);
                int16_t position = a;
                out.push_back(FindNextMarker(s, &position, code));
                out.push_back(position);
            }
            // Nine values give 81 pairs; with five validators and eight selected texts that makes
            // 3,240 validator calls per text.
            for (int16_t b : values) {
                out.push_back(AnyMarker(s, a, b));
                out.push_back(MarkerBalance(s, a, b));
                out.push_back(WhereUnBalanced(s, a, b));
                for (Validator v : kValidators)
                    for (const Text &sel : in.selected) {
                        int16_t start = a, end = b;
                        out.push_back(v(s, sel.data(), &start, &end));
                        out.push_back(start);
                        out.push_back(end);
                    }
            }
        }

        // The rewriting calls, each on a fresh copy in the thread's own
        // buffer; the transcript takes what the text then holds.
        Text &w = in.scratch[t];
        // The rewriting call runs while the argument is evaluated, so w already holds the new text
        // when it is hashed. Copying s back afterwards gives the next call, and the next round,
        // the original bytes. std::hash need only be stable within one run of the program, which
        // is enough here.
        const auto rewrite = [&](int16_t result) {
            out.push_back(result);
            out.push_back(static_cast<int>(std::hash<std::string>{}(w.bytes())));
            std::memcpy(w.data(), s, w.size());
        };
        for (int16_t which : {int16_t{1}, int16_t{2}, int16_t{INT16_MAX}})
            for (const auto &[start_marker, end_marker] : {std::pair{1, 31}, std::pair{3, 28}, std::pair{7, 29}})
                rewrite(ConvertMarkers(w.data(), which, static_cast<int16_t>(start_marker),
                                       static_cast<int16_t>(end_marker)));
        rewrite(RemoveMarkers(w.data()));
        rewrite(ReplaceSpaces(w.data()));
    }
    return out;
}

// A regular file with a known modification time, removed afterwards.
class Concurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = tagweft::test::platform::make_temp_file("tagweft-threads");
        // A fatal failure here skips the test body, but TearDown still runs and removes the file.
        ASSERT_TRUE(tagweft::test::platform::set_modification_time(path_, 1000000000));
    }

    void TearDown() override
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    std::string path_;
};

TEST_F(Concurrency, EveryExportGivesTheSameOutputsOnEveryThread)
{
    Inputs reference = Inputs::make(path_);
    const Transcript expected = run_every_export(reference);
    // Checked on the reference alone, because a call that failed identically everywhere would
    // still give equal transcripts.
    ASSERT_EQ(expected[2], 0) << "GetFileTS failed on the test's own file";
    ASSERT_EQ(expected[4], 1000000000);

    // Each worker builds its inputs first and then waits here, so the library calls start
    // together. The count must equal the number of workers, or they would never be released.
    std::latch ready(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // The lambda borrows locals of this function, so every worker has to be joined before it
    // returns.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            Inputs own = Inputs::make(path_);
            ready.arrive_and_wait();
            // Counts at most one mismatch per round, however many entries differ.
            for (int round = 0; round < kRounds; ++round)
                if (run_every_export(own) != expected)
                    ++mismatches;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0) << "of " << kThreads * kRounds << " rounds";
}

} // namespace
