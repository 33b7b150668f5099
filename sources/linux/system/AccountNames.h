// SPDX-License-Identifier: GPL-2.0-or-later
// Account names of user ids, as the process owner and the program's user are shown:
// each uid's passwd name ("root" for 0). Names are looked up once per uid (a passwd
// lookup may read a file or ask a daemon).
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sys {

class CAccountNames {
public:
    // Looks a uid up in the user database; false when it has no entry.
    using Lookup = std::function<bool(uid_t uid, std::string& name)>;

    // The system's user database (getpwuid_r).
    CAccountNames();
    explicit CAccountNames(Lookup lookup);

    // The account name of uid; false (and name empty) for a uid without one.
    bool NameOf(uid_t uid, std::string& name);

private:
    Lookup m_lookup;
    std::mutex m_mutex;
    std::unordered_map<uid_t, std::string> m_names;  // empty: no entry
};

// The user database lookup by getpwuid_r.
bool LookUpPasswdName(uid_t uid, std::string& name);

}  // namespace sys
