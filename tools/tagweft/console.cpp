// SPDX-License-Identifier: MIT
// Standard output as the platform wants it: text with the platform's line
// ends, raw bytes where the output is a topic, colour only on a terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "command.hpp"

namespace tagweft_tool {

namespace {

bool stdout_is_terminal()
{
#ifdef _WIN32
    // A console only; colour needs its virtual-terminal mode, which older
    // consoles do not have.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (_isatty(_fileno(stdout)) == 0 || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode))
        return false;
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

} // namespace

bool stderr_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

bool use_color(ColorWhen when)
{
    if (when != ColorWhen::automatic)
        return when == ColorWhen::always;
    const char *no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color)
        return false;
    const char *term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0)
        return false;
    return stdout_is_terminal();
}

void write_out(std::string_view text)
{
#ifdef _WIN32
    // The line ends made CR LF here and written as bytes: the C runtime's
    // text mode does it a byte at a time, slowly for a long report.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    write_raw(crlf);
#else
    std::fwrite(text.data(), 1, text.size(), stdout);
#endif
}

void write_raw(std::string_view bytes)
{
#ifdef _WIN32
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace tagweft_tool
