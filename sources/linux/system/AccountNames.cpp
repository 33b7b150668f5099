// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/system/AccountNames.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace sys {

// By default names come from the passwd database through LookUpPasswdName; the other constructor
// takes any lookup instead.
CAccountNames::CAccountNames() : m_lookup(&LookUpPasswdName) {}

CAccountNames::CAccountNames(Lookup lookup) : m_lookup(std::move(lookup)) {}

bool CAccountNames::NameOf(uid_t uid, std::string& name)
{
    // The mutex guards the cache, so NameOf may be called from several threads.
    std::lock_guard lock(m_mutex);
    auto found = m_names.find(uid);
    if (found == m_names.end()) {
        std::string looked;
        // A failed lookup is cached as an empty name, so a uid with no account is looked up once
        // and every later call returns false at once.
        if (!m_lookup(uid, looked)) {
            looked.clear();
        }
        found = m_names.emplace(uid, std::move(looked)).first;
    }
    name = found->second;
    return !name.empty();
}

bool LookUpPasswdName(uid_t uid, std::string& name)
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion; 1024 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
        // On ERANGE the buffer doubles, 1024, 2048 and so on; once it has reached 1 MiB, ERANGE
        // falls through and counts as failure.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // No entry for the uid gives error 0 with a null result, which fails here too.
        if (error != 0 || result == nullptr || result->pw_name == nullptr) {
            name.clear();
            return false;
        }
        name = result->pw_name;
        return !name.empty();
    }
}

}  // namespace sys
