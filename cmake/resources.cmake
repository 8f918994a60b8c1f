# The Windows resources. The string table is shared with the native build
# (resources/string_table.inc, UTF-8, C escapes); the resource compiler wants a
# quotation mark inside a text doubled, so a copy is made for it.
set(KIV_RESOURCE_OBJECTS "")
if(WIN32)
    enable_language(RC)
    file(READ ${CMAKE_SOURCE_DIR}/resources/string_table.inc KIV_STRINGS)
    string(REPLACE "\\\"" "\"\"" KIV_STRINGS "${KIV_STRINGS}")
    file(WRITE ${CMAKE_BINARY_DIR}/resources/string_table_rc.inc.new "${KIV_STRINGS}")
    configure_file(${CMAKE_BINARY_DIR}/resources/string_table_rc.inc.new
                   ${CMAKE_BINARY_DIR}/resources/string_table_rc.inc COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_SOURCE_DIR}/resources/string_table.inc)
    set(KIV_RESOURCE_OBJECTS ${CMAKE_SOURCE_DIR}/resources/kivsfx.rc)
    set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/resources -I${CMAKE_SOURCE_DIR}/resources")
endif()
