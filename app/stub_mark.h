/* The mark by which kivpack knows an installer stub built from this source: the data of
   the RCDATA resource KIVSFX in the Windows stub (resources/kivsfx.rc), the contents of the
   section .kivsfx_mark in the native one (app/main.cpp). Neither the archive's marker nor
   the messages marker, which the installer looks for in its own file. Read by the
   resource compiler too: a plain macro. */
#pragma once

#define KIVSFX_STUB_MARK "kivsfx stub 1"
#define KIVSFX_STUB_MARK_SECTION ".kivsfx_mark"
