// SPDX-License-Identifier: GPL-2.0-or-later
// What a listing is asked to show: the dialog's option members, one to one, so the
// window and the command line hand the same struct to the report builder.
#pragma once

#include <cstdint>

// Whose executables a listing has checked for authenticity. None is the original
// listing, which neither checks a file nor tells of a service that does not run.
struct CheckFiles {
    static constexpr std::int32_t None = 0;
    static constexpr std::int32_t Recognised = 1;  // the recognised processes' (the programs' default)
    static constexpr std::int32_t All = 2;         // every process's (--verify)
};

// The listing modes, as the index of the mode box.
struct ListMode {
    static constexpr std::int32_t Simple = 0;
    static constexpr std::int32_t ProcessesOnly = 1;
    static constexpr std::int32_t ProcessesServices = 2;
    static constexpr std::int32_t ProcessesModules = 3;
    static constexpr std::int32_t ServicesOnly = 4;
};

struct ListOptions {
    std::int32_t listMode = ListMode::Simple;
    std::int32_t enumMethod = 0;  // handed to the engine
    int showPid = 0;
    int versionInfo = 1;
    int showParentPid = 0;
    int showCommand = 0;
    int activity = 0;
    int hideSystem = 0;
    int hideUser = 0;
    int hideWindows = 0;
    int hideOwn = 0;
    std::int32_t checkFiles = CheckFiles::None;
    // The flags that follow from the mode; the dialog keeps them in step with it.
    int simple = 1;        // mode 0
    int modulesMode = 0;   // mode 3
    int servicesMode = 0;  // modes 2 and 4
};

// Sets the three mode flags from listMode, as a mode change in the dialog does.
inline void SetModeFlags(ListOptions& options)
{
    options.simple = options.listMode == ListMode::Simple ? 1 : 0;
    options.modulesMode = options.listMode == ListMode::ProcessesModules ? 1 : 0;
    options.servicesMode =
        options.listMode == ListMode::ProcessesServices || options.listMode == ListMode::ServicesOnly ? 1 : 0;
}
