# Fails when a source file differs from what clang-format makes of it (.clang-format at the
# root). Only the project's own folders are looked at, never a build tree.
#   cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P cmake/check_format.cmake
set(folders base unpack archive extract app ui pack tools tests fuzz bench)
set(files "")
foreach(folder ${folders})
    file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND files ${found})
endforeach()
list(LENGTH files count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${errors}")
    list(TRANSFORM lines REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted" "")
    list(REMOVE_DUPLICATES lines)
    string(REPLACE ";" "\n" lines "${lines}")
    message(FATAL_ERROR "files that clang-format would change (clang-format -i FILE):\n${lines}")
endif()
message(STATUS "${count} files formatted")
