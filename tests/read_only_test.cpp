// SPDX-License-Identifier: MIT
// The rewriting exports write only the bytes they change: a text that needs
// no change is only read, so a host may pass one in read-only memory, or in
// a buffer that other threads read at the same time. Checked with texts
// mapped read-only against guard pages, at every length up to a few
// registers and at the longest length, and with reader threads beside the
// calls (which ThreadSanitizer reports if any call writes).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/cases.hpp"
#include "support/guarded_buffer.hpp"
#include "support/platform.hpp"
#include "tagweft.h"

namespace {

using tagweft::test::GuardedBuffer;

struct NoChangeCase {
    const char *what;
    std::function<int16_t(unsigned char *)> call;
    int16_t result;        // what the call returns on such a text
    std::string alphabet;  // the text's bytes, in turn
};

// `length` bytes of the alphabet, in turn from a place that depends on the
// length, so that every byte meets every lane of a register.
std::string text_of(const std::string &alphabet, int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += alphabet[static_cast<std::size_t>(i + length) % alphabet.size()];
    return s;
}

std::vector<int> lengths()
{
    std::vector<int> out;
    for (int n = 0; n <= 300; ++n)
        out.push_back(n);
    out.push_back(32766);
    return out;
}

const std::string kLettersAndDigits = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

const NoChangeCase kCases[] = {
    {"RemoveMarkers, letters and digits", [](unsigned char *s) { return RemoveMarkers(s); }, 0, kLettersAndDigits},
    {"RemoveMarkers, every kind of byte but markers", [](unsigned char *s) { return RemoveMarkers(s); }, 0,
     std::string("a .\t\r\n\b\x1e\x7f\xc8\xff{}_Z9\x08\x0b", 18)},
    {"ReplaceSpaces, letters and digits", [](unsigned char *s) { return ReplaceSpaces(s); }, 0, kLettersAndDigits},
    // '_' is what ReplaceSpaces writes: a text that holds it already needs
    // no change either.
    {"ReplaceSpaces, letters, digits and underscores", [](unsigned char *s) { return ReplaceSpaces(s); }, 0,
     "ab_c9__Z_" + kLettersAndDigits},
    {"ConvertMarkers, a start with no end after it", [](unsigned char *s) { return ConvertMarkers(s, 1, 1, 31); },
     -1, "ab\1 c"},
};

class ReadOnlyText : public ::testing::TestWithParam<NoChangeCase> {};

TEST_P(ReadOnlyText, IsOnlyRead)
{
    const NoChangeCase &c = GetParam();
    for (const int n : lengths()) {
        const std::string text = text_of(c.alphabet, n);
        if (c.result == -1 && text.find('\1') == std::string::npos)
            continue; // no start to find: nothing this case is about
        for (const bool trailing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(n) +
                         (trailing ? ", against the trailing guard" : ", against the leading guard"));
            GuardedBuffer b =
                trailing ? GuardedBuffer::against_trailing_guard(text) : GuardedBuffer::against_leading_guard(text);
            b.make_read_only(); // a write faults
            ASSERT_EQ(c.call(b.data()), c.result);
            b.make_writable();
            ASSERT_EQ(std::string(b.chars()), text);
            ASSERT_TRUE(b.untouched_outside());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(NoChange, ReadOnlyText, ::testing::ValuesIn(kCases), tagweft::test::CaseName{});

// ReplaceSpaces writes only the blocks of 16 or 32 bytes that hold a byte it
// replaces: a text whose first bytes, letters only, lie on a read-only page
// and whose next bytes, one of them a space, lie on a writable page has the
// space replaced and its read-only part left alone, for parts of 16 bytes
// (a half of the widest block, which the register that starts or ends a text
// may store whole), 32 bytes (the widest block) and more on each side, the
// space at every place. The scanning layer's tests hold each implementation
// to its own width.
TEST(ReadOnlyText, ReplaceSpacesWritesOnlyTheBlocksThatChange)
{
    namespace platform = tagweft::test::platform;
    const std::size_t page = platform::page_size();
    unsigned char *pages = platform::map_pages(3 * page);
    platform::protect_pages(pages, 2 * page, platform::Access::read_write);
    unsigned char *const boundary = pages + page; // the writable page's first byte
    for (const int part : {16, 32, 64, 96})
        for (int space = 0; space < part; ++space) {
            SCOPED_TRACE(std::to_string(part) + " bytes on each page, the space at " + std::to_string(space));
            platform::protect_pages(pages, page, platform::Access::read_write);
            unsigned char *const text = boundary - part;
            for (int i = 0; i < 2 * part; ++i)
                text[i] = static_cast<unsigned char>('a' + i % 26);
            text[part + space] = ' ';
            text[2 * part] = 0;
            platform::protect_pages(pages, page, platform::Access::read); // a write there faults
            ASSERT_EQ(ReplaceSpaces(text), 0);
            EXPECT_EQ(text[part + space], '_');
            for (int i = 0; i < 2 * part; ++i) {
                if (i != part + space) {
                    ASSERT_EQ(text[i], 'a' + i % 26) << i;
                }
            }
        }
    platform::unmap_pages(pages, 3 * page);
}

// Threads that read a shared text while others run an export on it that
// has nothing to change there.
TEST(ReadOnlyText, ReadersBesideCallsSeeNoWrite)
{
    constexpr int kReaders = 3, kCallers = 3, kRounds = 200;
    for (const NoChangeCase &c : {kCases[0], kCases[2]}) {
        for (const int n : {31, 32, 100, 32766}) {
            SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(n));
            const std::string text = text_of(c.alphabet, n);
            std::vector<unsigned char> shared(text.begin(), text.end());
            shared.push_back(0);
            std::uint64_t expected = 0;
            for (unsigned char b : shared)
                expected += b;

            std::latch start(kReaders + kCallers);
            std::atomic<int> wrong_sums{0}, wrong_results{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kReaders; ++t)
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    for (int r = 0; r < kRounds; ++r) {
                        std::uint64_t sum = 0;
                        for (unsigned char b : shared)
                            sum += b;
                        wrong_sums += sum != expected;
                    }
                });
            for (int t = 0; t < kCallers; ++t)
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    for (int r = 0; r < kRounds; ++r)
                        wrong_results += c.call(shared.data()) != c.result;
                });
            for (std::thread &t : threads)
                t.join();
            EXPECT_EQ(wrong_sums.load(), 0);
            EXPECT_EQ(wrong_results.load(), 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(shared.data())), text);
        }
    }
}

} // namespace
