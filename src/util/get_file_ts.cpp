#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "frame/export.hpp"

namespace {
// The stamp is an unsigned 32-bit count of seconds: at most 10 digits and the
// terminator.
constexpr std::size_t kStampSize = 11;
constexpr long long kLatestTime = UINT32_MAX;
} // namespace

extern "C" int16_t TAGWEFT_CALL GetFileTS(const char *strng, char *timestamp)
{
    struct stat buf;
    if (stat(strng, &buf) != 0)
        return -1;

    // A time before 1970 or past the 32-bit range cannot be told in this
    // form; rather than write a wrong number the buffer is left alone.
    const long long mtime = buf.st_mtime;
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
