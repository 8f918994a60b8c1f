# The stub's checks: its size leaves room for a messages block right after it (the
# installer looks for one in the first 130,816 bytes), and it carries neither the
# archive's marker nor the messages marker, which would end or mislead that search.
file(SIZE "${FILE}" size)
message(STATUS "${FILE}: ${size} bytes (limit ${LIMIT})")
if(size GREATER_EQUAL LIMIT)
    message(FATAL_ERROR "the stub is ${size} bytes, at or above the limit of ${LIMIT}")
endif()
file(READ "${FILE}" content HEX)
foreach(marker 4b6976211a07 2a2a2a6d657373616765732a2a)
    set(rest "${content}")
    string(FIND "${rest}" "${marker}" at)
    while(at GREATER_EQUAL 0)
        # Two hex digits a byte: a find at an odd digit straddles two bytes.
        math(EXPR odd "${at} % 2")
        if(odd EQUAL 0)
            message(FATAL_ERROR "the stub contains the marker ${marker}")
        endif()
        math(EXPR cut "${at} + 1")
        string(SUBSTRING "${rest}" ${cut} -1 rest)
        string(FIND "${rest}" "${marker}" at)
    endwhile()
endforeach()
message(STATUS "no marker inside")
