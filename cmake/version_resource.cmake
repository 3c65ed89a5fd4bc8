# SPDX-License-Identifier: MIT
# Windows version resources, from the project's version: tagweft_add_version_resource(target
# file description type) compiles version.rc.in for the target (type: VFT_DLL or VFT_APP).
enable_language(RC)

function(tagweft_add_version_resource target file description type)
    set(tagweft_rc_name ${target})
    set(tagweft_rc_file ${file})
    set(tagweft_rc_description ${description})
    set(tagweft_rc_file_type ${type})
    set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
