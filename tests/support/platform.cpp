// SPDX-License-Identifier: MIT
#include "support/platform.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tagweft::test::platform {

std::size_t page_size()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The page size is the unit in which protection changes; the coarser allocation granularity in
    // the same structure governs only where reservations start.
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The whole range starts without access, so a caller opens the part it wants with protect_pages
// and the rest stays as guards.
unsigned char *map_pages(std::size_t size)
{
#ifdef _WIN32
    // Committed at once, because VirtualProtect works only on committed pages.
    void *m = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (m == nullptr)
        throw std::runtime_error("VirtualAlloc failed");
#else
    void *m = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not a null pointer.
    if (m == MAP_FAILED)
        throw std::runtime_error("mmap failed");
#endif
    return static_cast<unsigned char *>(m);
}

void unmap_pages(unsigned char *pages, std::size_t size)
{
#ifdef _WIN32
    (void)size;
    // MEM_RELEASE requires a size of 0 and the exact address VirtualAlloc returned, so `pages`
    // must be the start of a mapping, not a page within it.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, size);
#endif
}

void protect_pages(unsigned char *pages, std::size_t size, Access access)
{
#ifdef _WIN32
    const DWORD flags = access == Access::none   ? PAGE_NOACCESS
                        : access == Access::read ? PAGE_READONLY
                                                 : PAGE_READWRITE;
    // VirtualProtect fails without a place to store the old protection, even though nothing reads
    // it.
    DWORD previous;
    if (!VirtualProtect(pages, size, flags, &previous))
        throw std::runtime_error("VirtualProtect failed");
#else
    const int prot = access == Access::none ? PROT_NONE : access == Access::read ? PROT_READ : PROT_READ | PROT_WRITE;
    if (mprotect(pages, size, prot) != 0)
        throw std::runtime_error("mprotect failed");
#endif
}

namespace {

// A name not used before in this process, under the system's temporary
// directory; creating it exclusively tells whether another process has it.
std::filesystem::path fresh_temp_name(const char *stem)
{
    // Separates calls that read the same clock value, also across threads; the process number
    // separates processes running at once.
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const auto process = static_cast<unsigned long>(getpid());
#endif
    // With stem "tw", process 812, a clock count of 2000000019 and the counter at 0, the name ends
    // in "tw-812-5-0".
    return std::filesystem::temp_directory_path() / (std::string(stem) + "-" + std::to_string(process) + "-" +
                                                     std::to_string(clock % 1000000007ULL) + "-" +
                                                     std::to_string(counter++));
}

#ifdef _WIN32
// Windows counts file times in 100-nanosecond steps since 1601-01-01 UTC.
constexpr long long kTicksPerSecond = 10000000;
// 369 years with 89 leap days are 134774 days of 86400 seconds.
constexpr long long kSecondsFrom1601To1970 = 11644473600;
#endif

} // namespace

std::string make_temp_dir(const char *stem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path p = fresh_temp_name(stem);
        std::error_code error;
        // False for a name already taken as well as for an error, so both move on to another name;
        // the limit on attempts ends the loop when the directory cannot be written at all.
        if (std::filesystem::create_directory(p, error))
            return p.string();
    }
    throw std::runtime_error("no temporary directory could be made");
}

bool create_empty_file(const std::string &path)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
#else
    // O_EXCL makes the test for existence and the creation one step, so two processes cannot both
    // claim a name.
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    if (fd < 0)
        return false;
    close(fd);
#endif
    return true;
}

std::string make_temp_file(const char *stem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string p = fresh_temp_name(stem).string();
        if (create_empty_file(p))
            return p;
    }
    throw std::runtime_error("no temporary file could be made");
}

// On failure `seconds` keeps its former value.
bool modification_time(const std::string &path, long long &seconds)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    const auto ticks = static_cast<long long>(
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    // The division drops the fraction while the count is still relative to 1601, so times before
    // 1970 round down too: half a second before 1970 gives -1, not 0.
    seconds = ticks / kTicksPerSecond - kSecondsFrom1601To1970;
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    seconds = static_cast<long long>(st.st_mtime);
#endif
    return true;
}

bool set_modification_time(const std::string &path, long long seconds)
{
#ifdef _WIN32
    // Windows keeps no time before 1601.
    if (seconds < -kSecondsFrom1601To1970)
        return false;
    const auto ticks = static_cast<unsigned long long>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The null arguments leave the creation and access times alone.
    const bool set = SetFileTime(h, nullptr, nullptr, &time) != 0;
    CloseHandle(h);
    if (!set)
        return false;
#else
    const auto t = static_cast<time_t>(seconds);
    // Catches a time_t too narrow for the value, such as 2147483648 in 32 bits.
    if (static_cast<long long>(t) != seconds)
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; tv_sec is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return false;
#endif
    // Read back because a file system may store coarser times, such as FAT's two-second steps. A
    // false result here can therefore follow a time that did change.
    long long kept = 0;
    return modification_time(path, kept) && kept == seconds;
}

// A failed load does not throw: the handle stays null and error_ holds the reason, so callers
// check loaded() first.
Library::Library(const char *file)
{
#ifdef _WIN32
    handle_ = reinterpret_cast<void *>(LoadLibraryA(file));
    if (handle_ == nullptr)
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load instead of a
    // later call; RTLD_LOCAL keeps the exports from satisfying other libraries' references.
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        error_ = dlerror();
#endif
}

// Addresses obtained from symbol() must not be used after this, as the library may be unmapped.
Library::~Library()
{
    if (handle_ == nullptr)
        return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

// Needs a loaded library; a null handle does not stand for this one.
void *Library::symbol(const char *name) const
{
#ifdef _WIN32
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

#ifdef _WIN32
void *Library::symbol(int number) const
{
    // The macro keeps only the low 16 bits, so 65537 would look up export 1.
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(number)));
}
#endif

} // namespace tagweft::test::platform
