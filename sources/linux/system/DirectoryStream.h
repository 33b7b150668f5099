// SPDX-License-Identifier: GPL-2.0-or-later
// An owned directory stream (opendir, fdopendir), closed when it goes.
#pragma once

#include <dirent.h>

#include <memory>

namespace sys {

struct CDirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

using CDirectoryStream = std::unique_ptr<DIR, CDirectoryCloser>;

}  // namespace sys
