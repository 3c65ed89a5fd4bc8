// SPDX-License-Identifier: MIT
// Writes calls of every export with the native library's answers, one JSON
// object a line, for the WebAssembly modules to be checked against:
//   {"f":"ValidateJump","a":[...],"r":0,"o":{"start":6,"end":12}}
// Texts are hex strings (null for a NULL text); "w" is a rewritten text's
// bytes after the call. Usage: make_cases COUNT SEED FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <tagweft.h>

namespace {

// Draws pseudo-random library calls from one generator and prints each call with its results. main
// points standard output at the file, seeds rng and walks a fixed cycle of call kinds. For each,
// one_case draws a text and arguments, notes them in a Line, makes the call, then adds the outputs
// and prints. Arguments are noted before the call because some functions change them, or the text,
// in place. Every draw comes from rng, so one draw more or less anywhere changes the cases after
// it.
std::mt19937 rng;

// Gives 0 to n - 1. n must be above 0, since a remainder by 0 is undefined; callers with a size
// that may be 0 check or add to it first.
int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Topic-like bytes: markers, line breaks, spaces, words, braces, punctuation
// and bytes above 127, with now and then any byte but NUL.
std::string random_text()
{
    static const std::string alphabet = "\x01\x02\x03\x04\x05\x06\x07\x1c\x1d\x1f\x1f\r\n\r\n \t  abcdefgh"
                                        "ABC123.,;:!?-'\"{}{}\\@_\x1e\x0b\x0c\x80\xe9\xff";
    // One text in eight has 0 to 599 bytes, the others 0 to 47, so empty texts come up regularly.
    int length = below(8) == 0 ? below(600) : below(48);
    if (below(4000) == 0)
        length = 32760 + below(12); // around the 32,766-byte window
    std::string s(static_cast<std::size_t>(length), 'x');
    // The rare branch gives 1 to 255, and the alphabet holds no NUL either, so the C string the
    // library sees is as long as s.
    for (char &c : s)
        c = below(20) == 0 ? static_cast<char>(1 + below(255)) : alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
    return s;
}

// A 16-bit value: mostly a position in or near the text, sometimes anything.
std::int16_t position_for(const std::string &s)
{
    switch (below(10)) {
    case 0: {
        static const int edges[] = {-32768, -2, -1, 0, 32766, 32767};
        return static_cast<std::int16_t>(edges[below(6)]);
    }
    case 1:
        return static_cast<std::int16_t>(rng());
    default:
        // Runs from one before the first position to one past the size: for 10 bytes, below(13) -
        // 1 gives -1 to 11. The cap of 32766 keeps the largest result at 32767, which still fits
        // 16 bits.
        return static_cast<std::int16_t>(below(static_cast<int>(std::min<std::size_t>(s.size(), 32766)) + 3) - 1);
    }
}

// A marker code or byte value argument.
std::int16_t code_arg()
{
    static const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 28, 29, 31, -1, 10, 13, 32, 287, 256, 30, 8, 255, -32768};
    // The 21 is the length of codes and must change with it. Some entries differ from a plain byte
    // only above the low eight bits: 287 is 256 + 31.
    return below(5) == 0 ? static_cast<std::int16_t>(rng()) : static_cast<std::int16_t>(codes[below(21)]);
}

std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    // The bytes are read as unsigned char: where char is signed, 0xe9 would be negative and c >> 4
    // would index before the table. Here it gives "e9".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Collects one call as two comma-separated JSON lists. The order of the calls to text, null and
// number is the order of the arguments in the output, so it has to follow the function's
// signature.
struct Line {
    std::string args, outs;
    void text(const std::string &s) { arg('"' + hex(s) + '"'); }
    void null() { arg("null"); }
    void number(int v) { arg(std::to_string(v)); }
    void arg(const std::string &v) { append(args, v); }
    void out(const char *name, int v) { append(outs, '"' + std::string(name) + "\":" + std::to_string(v)); }
    static void append(std::string &list, const std::string &item)
    {
        if (!list.empty())
            list += ',';
        list += item;
    }
    // Names go out unescaped, so they must need no JSON escaping; texts are hex already. "o" is
    // left out when no output was added, and "w" when written is null.
    void print(const char *f, int result, const std::string *written = nullptr)
    {
        std::printf("{\"f\":\"%s\",\"a\":[%s],\"r\":%d", f, args.c_str(), result);
        if (!outs.empty())
            std::printf(",\"o\":{%s}", outs.c_str());
        if (written)
            std::printf(",\"w\":\"%s\"", hex(*written).c_str());
        std::printf("}\n");
    }
};

// The pointer borrows from s and ends with s's terminator, so s must outlive the call and stay
// unchanged while it is used.
const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); }

using Validator = std::int16_t(TAGWEFT_CALL *)(const unsigned char *, const unsigned char *, std::int16_t *, std::int16_t *);
struct NamedValidator {
    const char *name;
    Validator fn;
};
const NamedValidator kValidators[] = {{"ValidateJump", ValidateJump},   {"ValidatePopUp", ValidatePopUp},
                                      {"ValidateBitMap", ValidateBitMap}, {"ValidateFont", ValidateFont},
                                      {"ValidateIndent", ValidateIndent}};

// The text, a, b and c are drawn for every kind, even one that uses none of them, and some kinds
// draw more below.
void one_case(int which)
{
    std::string s = random_text();
    Line line;
    std::int16_t a = position_for(s), b = position_for(s), c = code_arg();
    switch (which) {
    case 0:
        line.number(a), line.print("WEP", WEP(a));
        break;
    case 1:
        // The parameters are unsigned 16-bit, so the mask notes the value the function receives:
        // -1 is written as 65535.
        line.number(a & 0xffff), line.number(b & 0xffff), line.number(c & 0xffff), line.text(s);
        line.print("LibMain", LibMain(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                      static_cast<std::uint16_t>(c), s.c_str()));
        break;
    case 2:
        line.text(s), line.number(a), line.print("MarkerType", MarkerType(bytes(s), a));
        break;
    case 3:
        line.text(s), line.number(a), line.print("InsideMarker", InsideMarker(bytes(s), a));
        break;
    case 4: {
        // Both outputs start from random values that are noted as arguments, so a value the call
        // leaves alone can be told from one it sets.
        std::int16_t type = static_cast<std::int16_t>(rng()), font = static_cast<std::int16_t>(rng());
        line.text(s), line.number(a), line.number(type), line.number(font);
        int r = GetMarkers(bytes(s), a, &type, &font);
        line.out("TextType", type), line.out("FontPos", font), line.print("GetMarkers", r);
        break;
    }
    case 5: {
        line.text(s), line.number(a), line.number(c);
        // a and c are passed by address and may change here; the line above has already noted what
        // went in.
        int r = MarkerFindStart(bytes(s), &a, &c);
        line.out("start", a), line.out("mode", c), line.print("MarkerFindStart", r);
        break;
    }
    case 6: {
        line.text(s), line.number(a), line.number(c);
        int r = MarkerFindEnd(bytes(s), &a, &c);
        line.out("end", a), line.print("MarkerFindEnd", r);
        break;
    }
    case 7: {
        line.text(s), line.number(a), line.number(c);
        int r = FindNextMarker(bytes(s), &a, c);
        line.out("position", a), line.print("FindNextMarker", r);
        break;
    }
    case 8:
        line.text(s), line.number(a), line.number(b), line.print("AnyMarker", AnyMarker(bytes(s), a, b));
        break;
    case 9:
        line.text(s), line.number(a), line.number(c), line.print("MarkerCount", MarkerCount(bytes(s), a, c));
        break;
    case 10:
        line.text(s), line.number(c), line.print("MarkerTotal", MarkerTotal(bytes(s), c));
        break;
    case 11:
        line.text(s), line.number(a), line.number(b), line.print("MarkerBalance", MarkerBalance(bytes(s), a, b));
        break;
    case 12:
        line.text(s), line.number(a), line.number(b), line.print("WhereUnBalanced", WhereUnBalanced(bytes(s), a, b));
        break;
    case 13: {
        const NamedValidator &v = kValidators[below(5)];
        // Mostly the selected bytes, as a host passes them; sometimes others.
        std::string sel = below(4) == 0 ? random_text().substr(0, 20) : std::string();
        // Positions count from 1 and b is the first one past the selection: a = 3 and b = 6 take
        // substr(2, 3), the bytes at 3, 4 and 5. The check on a keeps substr from throwing; a b
        // beyond the text is clipped. When the check fails, the selection stays empty.
        if (sel.empty() && a >= 1 && b > a && a <= static_cast<int>(s.size()))
            sel = s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a));
        line.text(s), line.text(sel), line.number(a), line.number(b);
        int r = v.fn(bytes(s), bytes(sel), &a, &b);
        line.out("start", a), line.out("end", b), line.print(v.name, r);
        break;
    }
    case 14: {
        bool null = below(50) == 0;
        // The text is noted now because the call rewrites s itself, and print later takes s again
        // for "w".
        null ? line.null() : line.text(s);
        std::int16_t which_marker = below(4) == 0 ? a : static_cast<std::int16_t>(below(4));
        std::int16_t end_marker = code_arg();
        line.number(which_marker), line.number(c), line.number(end_marker);
        int r = ConvertMarkers(null ? nullptr : reinterpret_cast<unsigned char *>(s.data()), which_marker, c, end_marker);
        // s keeps its size whatever the call writes, so "w" covers as many bytes as the original
        // text, including those after a NUL the call may put in.
        line.print("ConvertMarkers", r, null ? nullptr : &s);
        break;
    }
    case 15:
    case 16: {
        bool null = below(50) == 0;
        null ? line.null() : line.text(s);
        unsigned char *p = null ? nullptr : reinterpret_cast<unsigned char *>(s.data());
        // The two functions share this case because both take just the writable text.
        int r = which == 15 ? RemoveMarkers(p) : ReplaceSpaces(p);
        line.print(which == 15 ? "RemoveMarkers" : "ReplaceSpaces", r, null ? nullptr : &s);
        break;
    }
    case 17: {
        bool null = below(50) == 0;
        null ? line.null() : line.text(s);
        line.print("IsWordDelimiter", IsWordDelimiter(null ? nullptr : bytes(s)));
        break;
    }
    case 18:
        line.text(s), line.number(a), line.print("FindMatchingBrace", FindMatchingBrace(bytes(s), a));
        break;
    case 19: {
        std::int16_t offset = below(3) == 0 ? static_cast<std::int16_t>(rng()) : static_cast<std::int16_t>(below(100));
        line.text(s), line.number(a), line.number(offset);
        int r = GetParseStatus(bytes(s), a, &offset);
        line.out("offset", offset), line.print("GetParseStatus", r);
        break;
    }
    case 20: {
        // A pattern: often taken from the text, so that it is found.
        std::string pattern = random_text().substr(0, static_cast<std::size_t>(below(4)));
        // The test for an empty text also protects below from a 0. Near the end of the text substr
        // may give fewer bytes than asked for, and below(4) may ask for none.
        if (below(2) == 0 && !s.empty()) {
            std::size_t from = static_cast<std::size_t>(below(static_cast<int>(s.size())));
            pattern = s.substr(from, static_cast<std::size_t>(below(4)));
        }
        line.text(s), line.text(pattern), line.number(a);
        line.print("FindPrevInstr", FindPrevInstr(bytes(s), bytes(pattern), a));
        break;
    }
    default:
        // The number is noted before the text because this function takes them in that order.
        line.number(a), line.text(s), line.print("CInstrExtAsc", CInstrExtAsc(a, bytes(s)));
        break;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_cases COUNT SEED FILE\n");
        return 2;
    }
    // Line::print writes with printf, so sending stdout to the file is enough to put every case
    // there. Usage and open errors go to stderr.
    if (std::freopen(argv[3], "w", stdout) == nullptr) {
        std::perror(argv[3]);
        return 2;
    }
    // An argument that is not a number reads as 0, which as COUNT leaves the file empty.
    long count = std::strtol(argv[1], nullptr, 10);
    rng.seed(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    // Every kind of call in turn, the validators five times as often: they
    // are five functions.
    static const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 13, 13, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    // The 26 is the length of kinds. A COUNT of 52 makes two rounds: ten validator calls and two
    // of each other kind.
    for (long i = 0; i < count; ++i)
        one_case(kinds[i % 26]);
    return 0;
}
