# SPDX-License-Identifier: MIT
# The builds for the release packages (TAGWEFT_RELEASE): optimised, with
# debug information that the packaging splits off into archives of its own,
# and the same bytes from the same commit wherever the tree lies: no build
# path in the objects or their debug information, and no link time in a
# Windows image's header.
target_compile_options(tagweft_warnings INTERFACE
    -g
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
    target_link_options(tagweft_warnings INTERFACE -Wl,--no-insert-timestamp)
endif()
