// SPDX-License-Identifier: GPL-2.0-or-later
// What a package database tells about the package that owns a file, in the terms of a
// version resource: who made it and what it is. UTF-8.
#pragma once

#include <string>

namespace sys {

struct PackageTexts {
    std::string company;      // dpkg: the maintainer's name; rpm: the vendor, else the packager
    std::string description;  // the package's one-line summary
};

}  // namespace sys
