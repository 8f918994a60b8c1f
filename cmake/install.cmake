# Installing and packaging. On Linux: kivpack in bin/ and the Windows stubs, built by the
# windows-x86 and windows-x64 presets, in share/kivsfx/, where kivpack --installer finds
# them; `cpack` makes a .deb of it. On Windows: kivpack.exe beside kivsfx.exe.
include(GNUInstallDirs)

if(WIN32)
    install(TARGETS kivsfx kivpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    return()
endif()

install(TARGETS kivpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(KIVSFX_STUB_X86 "${CMAKE_SOURCE_DIR}/build/windows-x86/kivsfx.exe"
    CACHE FILEPATH "the 32-bit stub installed as share/kivsfx/kivsfx.exe")
set(KIVSFX_STUB_X64 "${CMAKE_SOURCE_DIR}/build/windows-x64/kivsfx.exe"
    CACHE FILEPATH "the 64-bit stub installed as share/kivsfx/kivsfx-x64.exe (if built)")
# The stubs are cross-built: their paths are checked when installing, not when configuring,
# and the environment may name others (KIVSFX_STUB_X86, KIVSFX_STUB_X64).
install(CODE "
    set(stub_x86 \"\$ENV{KIVSFX_STUB_X86}\")
    if(NOT stub_x86)
        set(stub_x86 \"${KIVSFX_STUB_X86}\")
    endif()
    set(stub_x64 \"\$ENV{KIVSFX_STUB_X64}\")
    if(NOT stub_x64)
        set(stub_x64 \"${KIVSFX_STUB_X64}\")
    endif()
    if(NOT EXISTS \"\${stub_x86}\")
        message(FATAL_ERROR \"no 32-bit stub at \${stub_x86}: build the windows-x86 preset first \"
                            \"(cmake --preset windows-x86 && cmake --build --preset windows-x86)\")
    endif()
    # file(INSTALL) adds DESTDIR itself.
    set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/kivsfx\")
    file(INSTALL \"\${stub_x86}\" DESTINATION \"\${share}\" RENAME kivsfx.exe)
    if(EXISTS \"\${stub_x64}\")
        file(INSTALL \"\${stub_x64}\" DESTINATION \"\${share}\" RENAME kivsfx-x64.exe)
    endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivsfx)
set(CPACK_PACKAGE_VENDOR "kivsfx developers")
set(CPACK_PACKAGE_CONTACT "kivsfx developers <kivsfx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "packs files into self-extracting installers for Windows")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(KIV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KIV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
