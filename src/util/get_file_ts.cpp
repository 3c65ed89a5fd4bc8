// SPDX-License-Identifier: MIT
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif !defined(__wasm__)
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstring>

#include "frame/export.hpp"

namespace {
// The stamp is an unsigned 32-bit count of seconds: at most 10 digits and the
// terminator.
constexpr std::size_t kStampSize = 11;
constexpr long long kLatestTime = UINT32_MAX;

// The modification time of the file or directory at `path` in whole seconds
// since 1970-01-01 00:00:00 UTC, as the system's file-status query gives it;
// false when the query fails.
bool modification_time(const char *path, long long &seconds)
{
#ifdef _WIN32
    // The system reads an ANSI path in user mode to its terminator, and would
    // fault where a string without one runs into an inaccessible page. The
    // ANSI functions take paths shorter than MAX_PATH, so the path is copied
    // up to that length and refused when it is longer: nothing past its
    // terminator, nor past MAX_PATH bytes, is read.
    char bounded[MAX_PATH];
    std::size_t n = 0;
    while (n < sizeof bounded && path[n] != '\0') {
        bounded[n] = path[n];
        ++n;
    }
    if (n == sizeof bounded)
        return false;
    bounded[n] = '\0';

    // Windows keeps file times in UTC, in 100-nanosecond steps since
    // 1601-01-01; the path is in the process's ANSI code page. Reading the
    // attributes needs no handle, so a directory is queried like a file.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(bounded, GetFileExInfoStandard, &data))
        return false;
    constexpr unsigned long long kTicksPerSecond = 10000000;
    constexpr long long kSecondsFrom1601To1970 = 11644473600;
    const unsigned long long ticks =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    // Whole seconds, rounded down; the tick count is below 2^63 for any time
    // Windows can keep, so the signed difference does not overflow.
    seconds = static_cast<long long>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
#elif defined(__wasm__)
    // A WebAssembly module has no file system to ask.
    (void)path;
    (void)seconds;
    return false;
#else
    struct stat buf;
    if (stat(path, &buf) != 0)
        return false;
    seconds = buf.st_mtime;
#endif
    return true;
}
} // namespace

extern "C" int16_t TAGWEFT_CALL GetFileTS(const unsigned char *strng, char *timestamp)
{
    long long mtime = 0;
    if (!modification_time(reinterpret_cast<const char *>(strng), mtime))
        return -1;

    // A time before 1970 or past the 32-bit range cannot be told in this
    // form; rather than write a wrong number the buffer is left alone.
    if (mtime < 0 || mtime > kLatestTime)
        return -1;

    // Digits are formed from the right in a local buffer, then copied with
    // the terminator, so the caller's buffer receives only the stamp itself.
    char digits[kStampSize];
    std::size_t first = kStampSize - 1;
    digits[first] = '\0';
    auto ts = static_cast<std::uint32_t>(mtime);
    do {
        digits[--first] = static_cast<char>('0' + ts % 10);
        ts /= 10;
    } while (ts != 0);
    std::memcpy(timestamp, digits + first, kStampSize - first);
    return 0;
}
TAGWEFT_EXPORT_ALIAS(GetFileTS, GETFILETS)
