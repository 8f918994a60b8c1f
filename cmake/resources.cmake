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
    # The resource compiler's includes are not scanned: name them, so that a changed text,
    # picture or manifest rebuilds the resources.
    file(GLOB KIV_RESOURCE_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
    list(APPEND KIV_RESOURCE_INPUTS ${CMAKE_BINARY_DIR}/resources/string_table_rc.inc)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/kivsfx.rc PROPERTIES
                                OBJECT_DEPENDS "${KIV_RESOURCE_INPUTS}")
    set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/resources -I${CMAKE_SOURCE_DIR}/resources")
endif()
