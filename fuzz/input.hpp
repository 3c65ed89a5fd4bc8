// SPDX-License-Identifier: MIT
// How both fuzz targets read an input, and the strings they pass.
//
// Layout of an input (missing bytes count as 0):
//
//   byte 0      bits 0-6: what to call, the export or the property, taken
//               modulo the size of the target's table; bit 7: where the
//               strings lie (below)
//   byte 1      stretch: below 240 the text is passed as it is; a value k
//               from 240 on repeats it to 32,518 + k bytes (32,758 to
//               32,773), so that short inputs reach the end of the 32,766
//               bytes the library looks at and the bytes beyond it
//   bytes 2-9   four 16-bit integers a, b, c, d, little-endian
//   the rest    the text, up to the first NUL byte; after that NUL, the
//               second string (SelText, strng2 or a path), up to the next
//               NUL or the end of the input
//
// With bit 7 of byte 0 clear, every string goes to the library in a heap
// block of exactly its length plus the terminator, so that AddressSanitizer
// reports a read of one byte before or past it. With bit 7 set, each string
// instead ends with its terminator as the last byte before an inaccessible
// page: a read past it faults even where the sanitizer's check would not
// see it, as with a 16-byte load that begins inside the block and ends past
// its end. A text longer than the 32,766 bytes the library looks at is then
// placed without the rest: those 32,766 bytes end at the inaccessible page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tagweft::fuzz {

// The bytes of a text the library looks at.
inline constexpr std::size_t kWindow = 32766;

// The first value of byte 1 that stretches the text.
inline constexpr unsigned kStretchFrom = 240;

// A failed check: the fuzzer reports it with the input that caused it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

enum class Placement { Heap, AgainstGuard };

// The strings of one call that may lie against a guard page at the same
// time each have their own area.
enum class Slot { Text, Second, Stamp };

// Memory followed by an inaccessible page, mapped once and reused by every
// input.
class GuardedArea {
public:
    explicit GuardedArea(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (bytes + page - 1) / page * page;
        void *m = mmap(nullptr, size_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        FUZZ_CHECK(m != MAP_FAILED);
        begin_ = static_cast<unsigned char *>(m);
        FUZZ_CHECK(mprotect(begin_ + size_, page, PROT_NONE) == 0);
    }
    GuardedArea(const GuardedArea &) = delete;
    GuardedArea &operator=(const GuardedArea &) = delete;

    // The first inaccessible byte.
    unsigned char *end() const { return begin_ + size_; }
    std::size_t size() const { return size_; }

    static GuardedArea &of(Slot slot)
    {
        // Room for the longest stretched text and an input of 64 KiB.
        static GuardedArea text(128 * 1024), second(128 * 1024), stamp(4096);
        return slot == Slot::Text ? text : slot == Slot::Second ? second : stamp;
    }

private:
    unsigned char *begin_ = nullptr;
    std::size_t size_ = 0;
};

// `size` bytes, in a heap block of exactly that size or ending at a guard
// page (in a heap block too when they do not fit the slot's area).
class Block {
public:
    Block(std::size_t size, Placement placement, Slot slot)
    {
        GuardedArea &area = GuardedArea::of(slot);
        if (placement == Placement::AgainstGuard && size <= area.size()) {
            data_ = area.end() - size;
        } else {
            heap_.reset(new unsigned char[size]);
            data_ = heap_.get();
        }
    }

    unsigned char *data() const { return data_; }

private:
    std::unique_ptr<unsigned char[]> heap_;
    unsigned char *data_ = nullptr;
};

// A copy of some bytes, NUL-terminated unless asked otherwise.
class CString {
public:
    CString(const std::string &bytes, Placement placement, Slot slot, bool terminated = true)
        : size_(bytes.size()), terminated_(terminated), block_(bytes.size() + (terminated ? 1 : 0), placement, slot)
    {
        std::memcpy(block_.data(), bytes.data(), size_);
        if (terminated_)
            block_.data()[size_] = 0;
    }

    unsigned char *data() const { return block_.data(); }
    char *chars() const { return reinterpret_cast<char *>(block_.data()); }
    std::size_t size() const { return size_; }
    bool terminated() const { return terminated_; }
    // The bytes now held, terminator excluded.
    std::string bytes() const { return std::string(chars(), size_); }

private:
    std::size_t size_;
    bool terminated_;
    Block block_;
};

struct Input {
    unsigned selector = 0;
    Placement placement = Placement::Heap;
    std::int16_t a = 0, b = 0, c = 0, d = 0;
    std::string text;
    std::string second;
    // The length of the text as the library sees it.
    int seen() const { return static_cast<int>(text.size() < kWindow ? text.size() : kWindow); }

    // Against a guard page, a text longer than the window is placed without
    // the bytes beyond it and without its terminator: the guard page stands
    // at index 32,766, so that any access past the window faults.
    bool cut() const { return placement == Placement::AgainstGuard && text.size() > kWindow; }
    CString text_string() const
    {
        return cut() ? CString(text.substr(0, kWindow), placement, Slot::Text, false)
                     : CString(text, placement, Slot::Text);
    }
    // The whole text, terminated, however long: what the rewriting functions
    // take.
    CString whole_text_string() const { return CString(text, placement, Slot::Text); }
    // What text_string() holds of the bytes `full` stands for.
    std::string as_placed(const std::string &full) const { return cut() ? full.substr(0, kWindow) : full; }
    CString second_string() const { return CString(second, placement, Slot::Second); }
};

inline Input parse(const std::uint8_t *data, std::size_t size)
{
    Input in;
    const auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    const auto int16 = [&](std::size_t i) { return static_cast<std::int16_t>(byte(i) | byte(i + 1) << 8); };
    in.selector = byte(0) & 0x7F;
    in.placement = byte(0) & 0x80 ? Placement::AgainstGuard : Placement::Heap;
    const unsigned stretch = byte(1);
    in.a = int16(2);
    in.b = int16(4);
    in.c = int16(6);
    in.d = int16(8);

    const std::size_t header = 10;
    const char *rest = reinterpret_cast<const char *>(data) + (size < header ? size : header);
    const std::size_t rest_size = size < header ? 0 : size - header;
    const char *nul = static_cast<const char *>(std::memchr(rest, 0, rest_size));
    const std::size_t text_size = nul != nullptr ? static_cast<std::size_t>(nul - rest) : rest_size;
    in.text.assign(rest, text_size);
    if (nul != nullptr) {
        const char *second = nul + 1;
        const std::size_t left = rest_size - text_size - 1;
        const char *end = static_cast<const char *>(std::memchr(second, 0, left));
        in.second.assign(second, end != nullptr ? static_cast<std::size_t>(end - second) : left);
    }

    if (stretch >= kStretchFrom) {
        const std::size_t target = kWindow - 8 + (stretch - kStretchFrom);
        if (in.text.empty())
            in.text = "a";
        // Doubling, then cut to size.
        while (in.text.size() < target)
            in.text += in.text;
        in.text.resize(target);
    }
    return in;
}

} // namespace tagweft::fuzz
