// SPDX-License-Identifier: MIT
// libFuzzer target for the tool's tag notation. Each input is taken twice:
//
//   as a text (its NUL bytes dropped, at most 32,766 bytes; a first byte of
//   0xFF repeats the rest up to that length): what 'show' prints of
//   it, with colour and without, must pack back to exactly the text;
//   as notation: pack must either refuse it with a place and what it
//   expected, or give a text without NUL of at most 32,766 bytes, whose
//   notation packs back to that text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "render.hpp"

namespace {

constexpr std::size_t kLongest = 32766;

[[noreturn]] void fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "%s (text of %zu bytes)\n", what, text.size());
    std::abort();
}

void round_trip(const std::string &text)
{
    for (bool color : {false, true}) {
        tagweft_tool::Packed packed = tagweft_tool::pack(tagweft_tool::notation(text, color));
        if (!packed.ok())
            fail("pack refuses what show printed", text);
        if (packed.bytes != text)
            fail("pack(show(x)) is not x", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);

    std::string text;
    for (char c : input)
        if (c != '\0')
            text += c;
    if (text.size() > kLongest)
        text.resize(kLongest);
    // Long texts from short inputs: 32,766 bytes reach the end of what the
    // library addresses.
    if (!text.empty() && text.size() < kLongest && static_cast<unsigned char>(text[0]) == 0xFF) {
        std::string piece = text.substr(1);
        text.clear();
        while (!piece.empty() && text.size() + piece.size() <= kLongest)
            text += piece;
    }
    round_trip(text);

    tagweft_tool::Packed packed = tagweft_tool::pack(input);
    if (packed.ok()) {
        if (packed.bytes.find('\0') != std::string::npos || packed.bytes.size() > kLongest)
            fail("pack gives a text the library cannot take", packed.bytes);
        round_trip(packed.bytes);
    } else if (packed.line < 1 || packed.column < 1) {
        fail("pack refuses without a place", std::string(input));
    }
    return 0;
}
