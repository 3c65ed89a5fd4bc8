// SPDX-License-Identifier: MIT
// Fuzz target: every export with an arbitrary text, second string and
// integers (the layout is in input.hpp; byte 0 picks the export from the
// table below). Besides the sanitizers' own checks, each call must leave a
// text it only reads as it was, a rewritten text with its length, its
// terminator and the bytes beyond the 32,766 the library sees, and must
// give results and in/out values within the ranges the header states for
// every input.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "input.hpp"
#include "support/reference.hpp"
#include "tagweft.h"

using namespace tagweft::fuzz;
using tagweft::test::clamp;
using tagweft::test::is_marker;
using tagweft::test::one_less;

namespace {

// A call that only reads its text: the text is unchanged afterwards.
class ReadOnly {
public:
    explicit ReadOnly(const Input &in) : text_(in.text_string()), n_(in.seen()) {}
    ~ReadOnly() { FUZZ_CHECK(text_.bytes() == original_); }
    const unsigned char *s() const { return text_.data(); }
    const char *chars() const { return text_.chars(); }
    int n() const { return n_; } // the length as seen
    unsigned char at(int i) const { return text_.data()[i]; }

private:
    CString text_;
    std::string original_ = text_.bytes();
    int n_;
};

// A rewriting call takes the whole text, however long: it keeps its length
// and its terminator.
void check_rewrite(const CString &after, const Input &in)
{
    FUZZ_CHECK(after.size() == in.text.size());
    FUZZ_CHECK(std::memchr(after.data(), 0, after.size()) == nullptr);
    FUZZ_CHECK(after.data()[after.size()] == 0);
}

using Validator = int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);

void validate(const Input &in, Validator fn, std::initializer_list<int> codes)
{
    const ReadOnly t(in);
    const CString sel = in.second_string();
    int16_t start = in.a, end = in.b;
    const int16_t result = fn(t.s(), sel.data(), &start, &end);
    FUZZ_CHECK(sel.bytes() == in.second);
    FUZZ_CHECK(result == 0 || std::find(codes.begin(), codes.end(), result) != codes.end());
    // -10 exactly when the start, brought into 1..length + 1, is the terminator.
    FUZZ_CHECK((result == -10) == (clamp(in.a, 1, t.n() + 1) == t.n() + 1));
    if (result == 0) {
        FUZZ_CHECK(start >= 0 && start <= t.n());
        FUZZ_CHECK(end >= 1 && end <= t.n() + 1);
    } else {
        FUZZ_CHECK(start >= -1 && start <= t.n());
        FUZZ_CHECK(end >= 0 && end <= t.n() + 1);
    }
}

using Call = void (*)(const Input &);

// In the order of the export numbers, from 0: LibMain and WEP, MarkerBalance,
// MarkerType, FindPrevInstr, GetMarkers, ConvertMarkers, MarkerCount,
// MarkerTotal, ValidateJump, ValidatePopUp, ValidateBitMap, ValidateFont,
// ValidateIndent, AnyMarker, IsWordDelimiter, RemoveMarkers,
// MarkerFindStart, MarkerFindEnd, FindNextMarker, InsideMarker,
// ReplaceSpaces, GetFileTS, CInstrExtAsc, FindMatchingBrace, GetParseStatus,
// WhereUnBalanced; 26 calls the four functions that take a NULL text.
const Call kCalls[] = {
    [](const Input &in) {
        const ReadOnly t(in);
        FUZZ_CHECK(LibMain(static_cast<uint16_t>(in.a), static_cast<uint16_t>(in.b), static_cast<uint16_t>(in.c),
                           t.chars()) == 1);
        FUZZ_CHECK(WEP(in.d) == 1);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = MarkerBalance(t.s(), in.a, in.b);
        FUZZ_CHECK(r == 0 || r == -1);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = MarkerType(t.s(), in.a);
        FUZZ_CHECK(r == 0 || r == 1 || r == 2 || r == 4);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const CString pattern = in.second_string();
        const int16_t r = FindPrevInstr(t.s(), pattern.data(), in.a);
        FUZZ_CHECK(pattern.bytes() == in.second);
        FUZZ_CHECK(r >= -1 && r <= t.n());
    },
    [](const Input &in) {
        const ReadOnly t(in);
        int16_t type = in.b, font = in.c;
        FUZZ_CHECK(GetMarkers(t.s(), in.a, &type, &font) == 0);
        FUZZ_CHECK(type == 0 || type == 1 || type == 2 || (type >= 4 && type <= 7));
        FUZZ_CHECK(font >= 0 && font <= t.n());
    },
    [](const Input &in) {
        CString t = in.whole_text_string();
        const int16_t r = ConvertMarkers(t.data(), in.a, in.b, in.c);
        FUZZ_CHECK(r == 0 || r == -1);
        check_rewrite(t, in);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = MarkerCount(t.s(), in.a, in.b);
        FUZZ_CHECK(r >= 0 && r <= t.n() + 1);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = MarkerTotal(t.s(), in.a);
        FUZZ_CHECK(r >= 0 && r <= t.n());
    },
    [](const Input &in) { validate(in, ValidateJump, {-1, -2, -8, -9, -10}); },
    [](const Input &in) { validate(in, ValidatePopUp, {-1, -2, -8, -9, -10}); },
    [](const Input &in) { validate(in, ValidateBitMap, {-4, -5, -6, -8, -9, -10}); },
    [](const Input &in) { validate(in, ValidateFont, {-3, -9, -10}); },
    [](const Input &in) { validate(in, ValidateIndent, {-5, -6, -7, -9, -10}); },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = AnyMarker(t.s(), in.a, in.b);
        FUZZ_CHECK(r >= -1 && r <= t.n());
        if (r > 0)
            FUZZ_CHECK(r == t.n() || t.at(r) < 8 || is_marker(t.at(r)));
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = IsWordDelimiter(t.s());
        FUZZ_CHECK(r == 0 || r == 1);
    },
    [](const Input &in) {
        CString t = in.whole_text_string();
        FUZZ_CHECK(RemoveMarkers(t.data()) == 0);
        check_rewrite(t, in);
    },
    [](const Input &in) {
        const ReadOnly t(in);
        int16_t start = in.a, mode = in.b;
        const int16_t r = MarkerFindStart(t.s(), &start, &mode);
        if (r == 0) {
            FUZZ_CHECK(start >= 0 && start < t.n() && start < in.a);
            FUZZ_CHECK(mode >= 1 && mode <= 7 && t.at(start) == mode);
        } else {
            FUZZ_CHECK(r == -10 && mode == in.b);
            FUZZ_CHECK(start == (in.a > t.n() + 1 ? t.n() : one_less(in.a)));
        }
    },
    [](const Input &in) {
        const ReadOnly t(in);
        int16_t end = in.a;
        const int16_t mode = in.b;
        const int16_t r = MarkerFindEnd(t.s(), &end, &mode);
        const int from = clamp(in.a, 1, t.n() + 1);
        if (r == 0) {
            FUZZ_CHECK(end > from || end == t.n() + 1);
            FUZZ_CHECK(end <= t.n() + 1);
        } else {
            FUZZ_CHECK(r == -10 && (mode == 1 || mode == 2));
            FUZZ_CHECK(end == from - 1);
        }
    },
    [](const Input &in) {
        const ReadOnly t(in);
        int16_t position = in.a;
        const int16_t r = FindNextMarker(t.s(), &position, in.b);
        const int from = std::max<int>(in.a, 1);
        if (r != 0) {
            FUZZ_CHECK(position >= from && position <= t.n() && t.at(position - 1) == r);
        } else {
            FUZZ_CHECK(position == std::max(from, t.n() + 1));
        }
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = InsideMarker(t.s(), in.a);
        FUZZ_CHECK((r >= 0 && r <= 4) || r == 7);
    },
    [](const Input &in) {
        CString t = in.whole_text_string();
        FUZZ_CHECK(ReplaceSpaces(t.data()) == 0);
        check_rewrite(t, in);
    },
    [](const Input &in) {
        // The second string is the path; the stamp buffer holds exactly 11
        // bytes, and a failure leaves it untouched.
        const CString path = in.second_string();
        const Block block(11, in.placement, Slot::Stamp);
        char *stamp = reinterpret_cast<char *>(block.data());
        std::memset(stamp, '#', 11);
        const int16_t r = GetFileTS(path.data(), stamp);
        if (r == 0) {
            const std::size_t digits = std::strspn(stamp, "0123456789");
            FUZZ_CHECK(digits >= 1 && digits <= 10 && stamp[digits] == '\0');
        } else {
            FUZZ_CHECK(r == -1 && std::count(stamp, stamp + 11, '#') == 11);
        }
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = CInstrExtAsc(in.a, t.s());
        FUZZ_CHECK(r == 0 || (r >= clamp(in.a, 1, t.n() + 1) && r <= t.n() && t.at(r - 1) > 127));
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = FindMatchingBrace(t.s(), in.a);
        FUZZ_CHECK(r == -1 || r == -2 || (r >= clamp(in.a, 1, t.n() + 1) && r <= t.n() && t.at(r - 1) == '}'));
    },
    [](const Input &in) {
        const ReadOnly t(in);
        int16_t offset = in.b;
        const int16_t r = GetParseStatus(t.s(), in.a, &offset);
        FUZZ_CHECK(r == 1 || r == 2 || r == 3 || r == -1);
        // The counter grows by the plain bytes passed, modulo 65536.
        const int passed = static_cast<uint16_t>(offset - in.b);
        FUZZ_CHECK(passed <= t.n() + 1 - clamp(in.a, 1, t.n() + 1));
        FUZZ_CHECK((r == 1 || r == 2) == (passed == 0 && r != -1));
    },
    [](const Input &in) {
        const ReadOnly t(in);
        const int16_t r = WhereUnBalanced(t.s(), in.a, in.b);
        FUZZ_CHECK(r == -1 || (r >= 0 && r < t.n() && is_marker(t.at(r))));
    },
    [](const Input &in) {
        // A NULL text is an empty one for these four.
        FUZZ_CHECK(ConvertMarkers(nullptr, in.a, in.b, in.c) == -1);
        FUZZ_CHECK(RemoveMarkers(nullptr) == 0);
        FUZZ_CHECK(ReplaceSpaces(nullptr) == 0);
        FUZZ_CHECK(IsWordDelimiter(nullptr) == 0);
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = parse(data, size);
    kCalls[in.selector % (sizeof kCalls / sizeof kCalls[0])](in);
    return 0;
}
