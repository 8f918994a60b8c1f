// One reference to a COM interface, released when the holder goes: the references a
// function asks for live in holders, so that no path forgets to release one.
#pragma once

#include <unknwn.h>

// What every holder does, once for all interfaces (win32_com_ref.cpp).
class ComHolder {
public:
    ComHolder(const ComHolder&) = delete;
    ComHolder& operator=(const ComHolder&) = delete;

protected:
    explicit ComHolder(IUnknown* held) : object(held) {}
    ~ComHolder();
    // Asks `from` for the interface `id` in place of what is held; true when it is held now.
    bool queryFrom(IUnknown* from, REFIID id);

    IUnknown* object;
};

template <typename Interface>
class ComRef : private ComHolder {
public:
    ComRef() : ComHolder(nullptr) {}
    // Takes over a reference the caller holds.
    explicit ComRef(Interface* held) : ComHolder(held) {}

    // Asks `from` for the interface `id`; true when the holder has it now.
    bool query(IUnknown* from, REFIID id) { return queryFrom(from, id); }

    Interface* operator->() const { return static_cast<Interface*>(object); }
    Interface* get() const { return static_cast<Interface*>(object); }
    explicit operator bool() const { return object != nullptr; }
};
