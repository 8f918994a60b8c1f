# Fails when a file includes a header of a folder its folder may not use. Each folder may
# include its own headers and those of the folders listed for it; resources/ (identifiers of
# the stub's resources) is open to all.
#   cmake -DSOURCE_DIR=... -P cmake/check_layers.cmake
# The installer, lowest first: each folder may use the ones before it.
set(core base unpack archive extract app ui)
# The packer: its encoders beside the decoders, then kivpack's folders by job.
set(allowed_base "")
set(allowed_unpack base)
set(allowed_archive base unpack)
set(allowed_extract base unpack archive)
set(allowed_app base unpack archive extract)
set(allowed_ui base unpack archive extract app)
set(allowed_pack base unpack)
set(allowed_tools/kivpack/support base unpack archive)
set(allowed_tools/kivpack/stub ${core} tools/kivpack/support)
set(allowed_tools/kivpack/inspect ${core} tools/kivpack/support)
set(allowed_tools/kivpack/create base unpack archive pack tools/kivpack/support
    tools/kivpack/stub)
set(allowed_tools/kivpack ${core} pack tools/kivpack/support tools/kivpack/stub
    tools/kivpack/inspect tools/kivpack/create)
set(folders ${core} pack tools/kivpack/support tools/kivpack/stub tools/kivpack/inspect
    tools/kivpack/create tools/kivpack)

set(violations "")
foreach(folder ${folders})
    set(allowed ${allowed_${folder}} ${folder} resources)
    file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file ${files})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_/]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_/]+)/[^/\"]*\".*" "\\1"
                   target "${line}")
            list(FIND allowed ${target} found)
            if(found EQUAL -1)
                file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
                string(APPEND violations "  ${relative}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(violations)
    message(FATAL_ERROR "includes against the allowed folders:\n${violations}")
endif()
list(LENGTH folders count)
message(STATUS "includes of ${count} folders as allowed")
