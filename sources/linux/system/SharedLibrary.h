// SPDX-License-Identifier: GPL-2.0-or-later
// System libraries opened at their first call rather than at start-up. librpm,
// libnftables, libiptc and libsystemd bring some twenty libraries with them; linked
// into the program, loading and relocating them all took about 8 ms of every run,
// a listing that needs none of them included (8 ms is what the walk of a thousand
// processes spends on a tenth of them).
//
// A table of calls is declared from a list of the library's function names, each
// member typed from the library's own header:
//
//   #define RPM_CALLS(X) X(rpmtsCreate) X(rpmtsFree)
//   KESTROVE_LIBRARY_CALLS(RpmCalls, Rpm, "librpm.so.9", RPM_CALLS)
//
// and Rpm() is then the table, or nullptr when the library or one of the calls is
// missing. The library is opened once, by the first caller, and stays for the rest
// of the process: the libraries keep process-wide state (librpm's configuration,
// libsystemd's buses) that must not be unloaded under them.
#pragma once

#include <dlfcn.h>

#include <optional>

namespace sys {

class CSharedLibrary {
public:
    // Opens the library of that soname; an empty one when the system lacks it.
    explicit CSharedLibrary(const char* soname) : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }

    // Points function at the library's symbol of that name; false, with function
    // null, when the library lacks it.
    template <typename Function>
    bool Bind(Function*& function, const char* name) const
    {
        void* const symbol = m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
        function = reinterpret_cast<Function*>(symbol);
        return function != nullptr;
    }

private:
    void* m_handle;  // never closed: see above
};

}  // namespace sys

#define KESTROVE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
#define KESTROVE_CALL_BIND(name) &&library.Bind(calls.name, #name)

#define KESTROVE_LIBRARY_CALLS(Type, Accessor, soname, LIST)                              \
    struct Type {                                                                         \
        LIST(KESTROVE_CALL_MEMBER)                                                        \
    };                                                                                    \
    const Type* Accessor()                                                                \
    {                                                                                     \
        static const std::optional<Type> loaded = []() -> std::optional<Type> {           \
            const ::sys::CSharedLibrary library(soname);                                  \
            Type calls;                                                                   \
            if (library.Loaded() LIST(KESTROVE_CALL_BIND)) {                              \
                return calls;                                                             \
            }                                                                             \
            return std::nullopt;                                                          \
        }();                                                                              \
        return loaded ? &*loaded : nullptr;                                               \
    }
