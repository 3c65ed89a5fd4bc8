// SPDX-License-Identifier: MIT
// A small JSON writer for --format=json: one document, written compactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tagweft_tool {

class Json {
public:
    Json &begin_object() { return open('{'); }
    Json &end_object() { return close('}'); }
    Json &begin_array() { return open('['); }
    Json &end_array() { return close(']'); }
    // The key of the next member of an object.
    Json &key(std::string_view name);
    // A string of raw bytes: every byte stands for the code point of its
    // value (0 to 255, as in Latin-1), so bytes above 127 come out as
    // \u0080 to \u00ff and the output is plain ASCII. Decoding the string
    // and taking each code point as a byte gives the bytes back.
    Json &string(std::string_view bytes);
    Json &number(long long value);
    Json &boolean(bool value);
    Json &null();
    // {"position": P, "line": L, "column": C}, every one from 1.
    Json &place(int position, int line, int column);

    // The document, ended by a line break.
    std::string text() const { return out_ + '\n'; }

private:
    Json &open(char bracket);
    Json &close(char bracket);
    void separate();

    std::string out_;
    std::vector<bool> first_; // per open bracket: no member written yet
    bool after_key_ = false;
};

} // namespace tagweft_tool
