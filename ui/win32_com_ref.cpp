/*
 * Owns one COM interface: released on destruction and before each new query; a failed query leaves
 * null.
 */
#include "ui/win32_com_ref.h"

ComHolder::~ComHolder() {
    if (object != nullptr) object->Release();
}

bool ComHolder::queryFrom(IUnknown* from, REFIID id) {
    if (object != nullptr) object->Release();
    if (FAILED(from->QueryInterface(id, reinterpret_cast<void**>(&object)))) object = nullptr;
    return object != nullptr;
}
