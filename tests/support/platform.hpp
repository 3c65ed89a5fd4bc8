// SPDX-License-Identifier: MIT
// What the tests need from the operating system, in one place for POSIX
// systems and Windows: pages with chosen access, temporary files with a
// chosen modification time, and loading the library as a host does. The
// system headers stay in platform.cpp, so that none of the macros of
// <windows.h> reaches a test.
#pragma once

#include <cstddef>
#include <string>

namespace tagweft::test::platform {

// ------------------------------------------------------------------------
// Pages

enum class Access { none, read, read_write };

std::size_t page_size();

// `size` bytes of whole pages, inaccessible; throws when none can be had.
unsigned char *map_pages(std::size_t size);
void unmap_pages(unsigned char *pages, std::size_t size);
// Throws when the system refuses.
void protect_pages(unsigned char *pages, std::size_t size, Access access);

// ------------------------------------------------------------------------
// Files

// A new, empty directory under the system's temporary directory; throws when
// none can be made.
std::string make_temp_dir(const char *stem);

// A new, empty regular file at `path`; false when it exists or cannot be made.
bool create_empty_file(const std::string &path);

// A new, empty regular file under the system's temporary directory; throws
// when none can be made.
std::string make_temp_file(const char *stem);

// The modification time of a file or directory in whole seconds since 1970,
// as the system reports it; false when it cannot be read.
bool modification_time(const std::string &path, long long &seconds);

// Sets the modification time of a file or directory to whole `seconds` since
// 1970; false when the system refuses or does not keep exactly that value.
bool set_modification_time(const std::string &path, long long seconds);

// ------------------------------------------------------------------------
// The shared library, loaded as a host loads it.

class Library {
public:
    explicit Library(const char *file);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }

    // The address of the export `name`, or nullptr.
    void *symbol(const char *name) const;

#ifdef _WIN32
    // The address of the export at `number` (Windows binds by number too), or
    // nullptr.
    void *symbol(int number) const;
#endif

private:
    void *handle_ = nullptr;
    std::string error_;
};

} // namespace tagweft::test::platform
