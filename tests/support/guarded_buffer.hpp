// SPDX-License-Identifier: MIT
// Strings placed against inaccessible pages, so that a read or write one byte
// outside them faults at once, in any build and without a sanitizer.
//
// A GuardedBuffer maps an inaccessible page, as many readable and writable
// pages as the string needs, and another inaccessible page. The string is
// placed in one of three ways:
//
//   against_trailing_guard  its terminator is the last accessible byte, so a
//                           scan that reads past the terminator faults;
//   against_leading_guard   its first byte is the first accessible byte, so a
//                           scan that reads before it faults; the bytes after
//                           the terminator up to the trailing guard hold
//                           kSentinel, so that a write past the terminator
//                           shows, and a scan that runs on over the
//                           terminator still faults at the end of the page;
//   prefix_against_trailing_guard
//                           only the first `count` bytes are mapped, with no
//                           terminator: the rest of a longer string is
//                           inaccessible, so any access to it faults.
//
// The accessible bytes that do not belong to the string hold kSentinel too;
// untouched_outside() tells whether they still do.
//
// The pages come from mmap and mprotect, on Windows from VirtualAlloc and
// VirtualProtect (PAGE_NOACCESS, PAGE_READONLY).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/platform.hpp"

namespace tagweft::test {

class GuardedBuffer {
public:
    static constexpr unsigned char kSentinel = 0xA5;

    static GuardedBuffer against_trailing_guard(std::string_view bytes)
    {
        GuardedBuffer b(bytes.size() + 1);
        b.place(b.region_size_ - (bytes.size() + 1), bytes, bytes.size() + 1);
        return b;
    }

    static GuardedBuffer against_leading_guard(std::string_view bytes)
    {
        GuardedBuffer b(bytes.size() + 1);
        b.place(0, bytes, bytes.size() + 1);
        return b;
    }

    static GuardedBuffer prefix_against_trailing_guard(std::string_view bytes, std::size_t count)
    {
        if (count > bytes.size())
            throw std::invalid_argument("prefix longer than the string");
        GuardedBuffer b(count);
        b.place(b.region_size_ - count, bytes, count);
        return b;
    }

    // `size` bytes of kSentinel that end at the trailing guard, for an output
    // buffer of a fixed size.
    static GuardedBuffer output_against_trailing_guard(std::size_t size)
    {
        GuardedBuffer b(size);
        b.place(b.region_size_ - size, std::string_view(), 0);
        b.used_ = size;
        return b;
    }

    GuardedBuffer(GuardedBuffer &&other) noexcept
        : mapping_(std::exchange(other.mapping_, nullptr)), mapping_size_(other.mapping_size_),
          region_(other.region_), region_size_(other.region_size_), offset_(other.offset_), used_(other.used_)
    {
    }
    GuardedBuffer &operator=(GuardedBuffer &&) = delete;
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    ~GuardedBuffer()
    {
        if (mapping_ != nullptr)
            platform::unmap_pages(mapping_, mapping_size_);
    }

    // The string's first byte.
    unsigned char *data() { return region_ + offset_; }
    const unsigned char *data() const { return region_ + offset_; }
    char *chars() { return reinterpret_cast<char *>(data()); }

    // The string's bytes as placed: with the terminator, or only the prefix.
    std::size_t used() const { return used_; }

    // The accessible bytes from the string's first byte to the trailing guard.
    std::size_t accessible_from_start() const { return region_size_ - offset_; }

    // Whether every accessible byte outside the placed string still holds
    // kSentinel.
    bool untouched_outside() const
    {
        const auto sentinel = [](const unsigned char *from, const unsigned char *to) {
            return std::all_of(from, to, [](unsigned char c) { return c == kSentinel; });
        };
        return sentinel(region_, region_ + offset_) && sentinel(region_ + offset_ + used_, region_ + region_size_);
    }

    // The string's pages become read-only, so that a write into it faults too,
    // or writable again.
    void make_read_only() { protect(platform::Access::read); }
    void make_writable() { protect(platform::Access::read_write); }

    static std::size_t page_size() { return platform::page_size(); }

private:
    explicit GuardedBuffer(std::size_t needed)
    {
        const std::size_t page = page_size();
        const std::size_t pages = needed == 0 ? 1 : (needed + page - 1) / page;
        region_size_ = pages * page;
        mapping_size_ = region_size_ + 2 * page;
        mapping_ = platform::map_pages(mapping_size_);
        region_ = mapping_ + page;
        protect(platform::Access::read_write);
        std::memset(region_, kSentinel, region_size_);
    }

    // `count` bytes of `bytes` at `offset`; a count beyond the string's size
    // adds its terminator.
    void place(std::size_t offset, std::string_view bytes, std::size_t count)
    {
        offset_ = offset;
        used_ = count;
        const std::size_t copied = count < bytes.size() ? count : bytes.size();
        if (copied > 0)
            std::memcpy(region_ + offset, bytes.data(), copied);
        if (count > bytes.size())
            region_[offset + bytes.size()] = 0;
    }

    void protect(platform::Access access) { platform::protect_pages(region_, region_size_, access); }

    unsigned char *mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    unsigned char *region_ = nullptr; // the accessible pages
    std::size_t region_size_ = 0;
    std::size_t offset_ = 0; // where the string begins in the region
    std::size_t used_ = 0;   // the string's bytes as placed
};

} // namespace tagweft::test
