# kiv_platform_sources(VAR [EXCLUDE name...]): the .cpp files of the calling folder, with
# only this target's platform files (name_win32.cpp on Windows, name_posix.cpp elsewhere)
# and without the files named after EXCLUDE.
function(kiv_platform_sources var)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    foreach(name ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${name}$")
    endforeach()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()

# kiv_folder_library(NAME DEPENDENCY...): one static library of the calling folder's sources,
# linked to the libraries of the folders it may use, so the linker sees the same graph as
# the layer check.
function(kiv_folder_library name)
    kiv_platform_sources(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
    target_compile_options(${name} PRIVATE ${KIV_WARNINGS} ${KIV_CORE_FLAGS})
endfunction()
