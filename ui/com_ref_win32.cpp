/*
 * Each holder releases its interface when it is destroyed, and before a query replaces what it
 * holds.
 */
#include "ui/com_ref_win32.h"

ComHolder::~ComHolder() {
    if (object != nullptr) object->Release();
}

bool ComHolder::queryFrom(IUnknown* from, REFIID id) {
    if (object != nullptr) object->Release();
    if (FAILED(from->QueryInterface(id, reinterpret_cast<void**>(&object)))) object = nullptr;
    return object != nullptr;
}
