// SPDX-License-Identifier: MIT
// The export table, the header and the built shared object agree: every name
// of the module-definition file is declared in the header, sits at its
// number, and resolves from the shared object to the one function that both
// its names stand for. On Windows each export also resolves by its number.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "support/platform.hpp"
#include "tagweft.h"

using tagweft::test::platform::Library;

namespace {

struct Export {
    int number;
    const char *name;     // the capitalised export name
    const char *function; // the mixed-case source name
    void *address;        // the function as the header declares it
};

#define EXPORT(number, NAME, Function) \
    Export { number, #NAME, #Function, reinterpret_cast<void *>(&NAME) }

// The header's side of the table. A function missing from the header, or a
// name spelt differently, fails to compile here.
const Export kHeaderTable[] = {
    Export{1, "WEP", "WEP", reinterpret_cast<void *>(&WEP)},
    EXPORT(2, MARKERBALANCE, MarkerBalance),
    EXPORT(3, MARKERTYPE, MarkerType),
    EXPORT(4, FINDPREVINSTR, FindPrevInstr),
    EXPORT(5, GETMARKERS, GetMarkers),
    EXPORT(6, CONVERTMARKERS, ConvertMarkers),
    EXPORT(7, MARKERCOUNT, MarkerCount),
    EXPORT(8, MARKERTOTAL, MarkerTotal),
    EXPORT(9, VALIDATEJUMP, ValidateJump),
    EXPORT(10, VALIDATEPOPUP, ValidatePopUp),
    EXPORT(11, VALIDATEBITMAP, ValidateBitMap),
    EXPORT(12, VALIDATEFONT, ValidateFont),
    EXPORT(13, VALIDATEINDENT, ValidateIndent),
    EXPORT(14, ANYMARKER, AnyMarker),
    EXPORT(15, ISWORDDELIMITER, IsWordDelimiter),
    EXPORT(16, REMOVEMARKERS, RemoveMarkers),
    EXPORT(17, MARKERFINDSTART, MarkerFindStart),
    EXPORT(18, MARKERFINDEND, MarkerFindEnd),
    EXPORT(19, FINDNEXTMARKER, FindNextMarker),
    EXPORT(20, INSIDEMARKER, InsideMarker),
    EXPORT(21, REPLACESPACES, ReplaceSpaces),
    EXPORT(22, GETFILETS, GetFileTS),
    EXPORT(23, CINSTREXTASC, CInstrExtAsc),
    EXPORT(24, FINDMATCHINGBRACE, FindMatchingBrace),
    EXPORT(25, GETPARSESTATUS, GetParseStatus),
    EXPORT(26, WHEREUNBALANCED, WhereUnBalanced),
};

struct DefEntry {
    std::string function;
    int number;
};

// Name -> (internal name, number) for every numbered line of the .def file.
std::map<std::string, DefEntry> read_def_file()
{
    std::ifstream in(TAGWEFT_DEF_FILE);
    std::map<std::string, DefEntry> entries;
    const std::regex numbered(R"(^\s+(\w+)(?:\s*=\s*(\w+))?\s+@(\d+)\s*$)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, numbered))
            entries[m[1]] = {m[2].matched ? m[2].str() : m[1].str(), std::stoi(m[3])};
    return entries;
}

// Number -> name for every "N Name" pair in the header's comment tables of
// export numbers, which run from the line that introduces them to the line
// that ends them.
std::map<int, std::string> read_header_numbers()
{
    std::ifstream in(TAGWEFT_HEADER_FILE);
    std::map<int, std::string> numbers;
    const std::regex pair(R"((\d+) ([A-Za-z]+)\b)");
    bool inside = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("Export numbers") != std::string::npos)
            inside = true;
        else if (inside && line.find("end of the export numbers") != std::string::npos)
            break;
        else if (inside)
            for (std::sregex_iterator it(line.begin(), line.end(), pair), end; it != end; ++it)
                numbers.emplace(std::stoi((*it)[1]), (*it)[2]);
    }
    return numbers;
}

class SharedObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library_.loaded()) << library_.error(); }
    void *symbol(const std::string &name) const { return library_.symbol(name.c_str()); }

    Library library_{TAGWEFT_SHARED_OBJECT};
};

} // namespace

// Every name has a number of its own, from 1 to 52 without a gap: the
// capitalised names at 1 to 26 as the header declares them, and the
// mixed-case names and LibMain, each on a line of its own, after them.
TEST(ExportTable, EveryNameHasItsOwnNumber)
{
    const auto def = read_def_file();
    ASSERT_EQ(def.size(), 2 * std::size(kHeaderTable));
    std::map<int, std::string> by_number;
    for (const auto &[name, entry] : def)
        EXPECT_TRUE(by_number.emplace(entry.number, name).second) << "number used twice: " << entry.number;
    EXPECT_EQ(by_number.begin()->first, 1);
    EXPECT_EQ(by_number.rbegin()->first, static_cast<int>(def.size()));
    EXPECT_EQ(by_number[1], "WEP");
    EXPECT_EQ(by_number[38], "LibMain");
    for (const Export &e : kHeaderTable) {
        SCOPED_TRACE(e.name);
        const auto capitalised = def.find(e.name);
        ASSERT_NE(capitalised, def.end());
        EXPECT_EQ(capitalised->second.number, e.number);
        EXPECT_EQ(capitalised->second.function, e.function);
        if (e.number == 1)
            continue; // WEP has one name only
        const auto mixed = def.find(e.function);
        ASSERT_NE(mixed, def.end());
        EXPECT_GT(mixed->second.number, 26);
    }
}

// Hosts that bind by number read the numbers from the header's comment, so
// the comment must give each name the number the export table gives it.
TEST(ExportTable, HeaderCommentGivesEveryNumber)
{
    const auto def = read_def_file();
    std::map<int, std::string> expected;
    for (const auto &[name, entry] : def)
        expected.emplace(entry.number, name);
    EXPECT_EQ(read_header_numbers(), expected);
}

TEST_F(SharedObject, EveryExportResolvesUnderBothNames)
{
    ASSERT_NE(symbol("LibMain"), nullptr);
    for (const Export &e : kHeaderTable) {
        SCOPED_TRACE(e.name);
        void *by_name = symbol(e.name);
        ASSERT_NE(by_name, nullptr);
#ifndef _WIN32
        // On Windows the address that a static initialiser takes of a DLL's
        // function is the program's import stub, which jumps to it; the
        // hosts that link the import library check that binding there.
        EXPECT_EQ(by_name, e.address);
#endif
#ifdef TAGWEFT_FORWARDING_EXPORTS
        // Each capitalised name is a function of its own that calls the
        // mixed-case one.
        EXPECT_NE(symbol(e.function), nullptr);
#else
        EXPECT_EQ(symbol(e.function), by_name);
#endif
    }
}

#ifdef _WIN32
// Only Windows binds exports by number.
TEST_F(SharedObject, EveryNumberResolvesToItsExport)
{
    for (const auto &[name, entry] : read_def_file()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library_.symbol(entry.number), symbol(name));
    }
}
#endif

TEST_F(SharedObject, EntryAndExitReturnOne)
{
    using LibMainFn = int16_t(TAGWEFT_CALL *)(uint16_t, uint16_t, uint16_t, const char *);
    using WepFn = int16_t(TAGWEFT_CALL *)(int16_t);
    auto lib_main = reinterpret_cast<LibMainFn>(symbol("LibMain"));
    auto wep = reinterpret_cast<WepFn>(symbol("WEP"));
    ASSERT_NE(lib_main, nullptr);
    ASSERT_NE(wep, nullptr);
    EXPECT_EQ(lib_main(0, 0, 0, nullptr), 1);
    EXPECT_EQ(lib_main(0xFFFF, 0xFFFF, 0xFFFF, "x"), 1);
    EXPECT_EQ(wep(0), 1);
    EXPECT_EQ(wep(-1), 1);
}
