# SPDX-License-Identifier: MIT
# The builds for the release packages (TAGWEFT_RELEASE): optimised, with
# debug information that the packaging splits off into archives of its own,
# and the same bytes from the same commit wherever the tree lies: no build
# path in the objects, their debug information or the build ID that a
# linked build-tree run path would go into (programs are linked with their
# installed run path), and no link time in a Windows image's header.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
target_compile_options(tagweft_warnings INTERFACE
    -g
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
    target_link_options(tagweft_warnings INTERFACE -Wl,--no-insert-timestamp)
endif()
