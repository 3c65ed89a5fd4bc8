// A small JSON reader for the tool's tests: the whole grammar, strings
// decoded to the code points they stand for. The tool writes bytes as the
// code points of their values, so a string of code points up to 255 is
// given back as those bytes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace json_reader {

// Turns JSON text into a tree of Value nodes by recursive descent. parse wraps the text in a
// Parser and document reads one value; value looks at the first byte and passes control to object,
// array, string, number or one of the three words. The reading methods share the offset i_, which
// moves forward and is left just past what was read. An error throws, so a caller gets a whole
// tree or none.
struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Value {
    // The array and object sit behind pointers because Value is still incomplete here. Copying a
    // Value therefore shares its array or object. The accessors below throw
    // std::bad_variant_access when another kind is held.
    std::variant<std::nullptr_t, bool, long long, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
    bool boolean() const { return std::get<bool>(v); }
    long long number() const { return std::get<long long>(v); }
    const std::string &string() const { return std::get<std::string>(v); }
    const Array &array() const { return *std::get<std::shared_ptr<Array>>(v); }
    const Object &object() const { return *std::get<std::shared_ptr<Object>>(v); }
    // A member of an object; throws when it has none of that name.
    const Value &operator[](const std::string &key) const
    {
        auto found = object().find(key);
        if (found == object().end())
            throw std::runtime_error("no member \"" + key + "\"");
        return found->second;
    }
    const Value &operator[](std::size_t index) const { return array().at(index); }
};

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // The one value the text holds, with nothing but white space around it.
    Value document()
    {
        Value v = value();
        space();
        if (i_ != s_.size())
            fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(i_));
    }
    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool take(std::string_view word)
    {
        // substr stops at the end of the text, so a word cut short there compares unequal and i_
        // stays where it was.
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }
    void expect(char c)
    {
        space();
        if (i_ >= s_.size() || s_[i_] != c)
            fail(std::string("expected '") + c + "'");
        ++i_;
    }
    Value value()
    {
        space();
        if (i_ >= s_.size())
            fail("expected a value");
        char c = s_[i_];
        if (c == '{')
            return object();
        if (c == '[')
            return array();
        if (c == '"')
            return {string()};
        // Only the leading bytes are compared: of "truex" this takes "true", and the "x" is then
        // refused by whatever reads next, such as document.
        if (take("true"))
            return {true};
        if (take("false"))
            return {false};
        if (take("null"))
            return {nullptr};
        return number();
    }
    Value number()
    {
        std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-')
            ++i_;
        std::size_t digits = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        // No digit at all and a leading zero are both refused. For "-012" digits is 1 and i_ is 4,
        // so the second test fails it; "-0" has one digit and passes.
        if (i_ == digits || (s_[digits] == '0' && i_ - digits > 1))
            fail("expected a value");
        if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
            fail("a number that is not an integer");
        return {std::stoll(std::string(s_.substr(start, i_ - start)))};
    }
    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (i_ >= s_.size())
                fail("an unterminated string");
            // Without the unsigned cast a byte above 127 could be negative and be reported as a
            // control byte.
            auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                fail("a raw control byte in a string");
            if (c >= 0x80)
                fail("a raw byte above 127 (the tool writes ASCII)");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size())
                fail("an unterminated escape");
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (i_ + 4 > s_.size())
                    fail("a short \\u escape");
                unsigned long code = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
                i_ += 4;
                if (code > 0xff)
                    fail("a code point above 255, which stands for no byte");
                out += static_cast<char>(code);
                break;
            }
            default:
                fail("an unknown escape");
            }
        }
    }
    // OPEN, then items separated by commas up to CLOSE; each item is read by
    // ITEM.
    template <class Item>
    void sequence(char open, std::string_view close, Item item)
    {
        expect(open);
        space();
        if (take(close))
            return;
        // The closing mark is looked for before the first item and after each item, but not after
        // a comma. So "[]" is read as empty, while "[1,]" fails when value meets the bracket.
        for (;;) {
            item();
            space();
            if (take(close))
                return;
            expect(',');
        }
    }
    Value array()
    {
        auto items = std::make_shared<Array>();
        sequence('[', "]", [&] { items->push_back(value()); });
        return {items};
    }
    Value object()
    {
        auto members = std::make_shared<Object>();
        sequence('{', "}", [&] {
            space();
            std::string key = string();
            expect(':');
            // emplace keeps the first member and reports false for a repeated key, which is what
            // makes a duplicate an error.
            if (!members->emplace(key, value()).second)
                fail("a key given twice");
        });
        return {members};
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

inline Value parse(std::string_view text) { return Parser(text).document(); }

} // namespace json_reader
