// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/gui/KestroveTestApp.h"

#include <filesystem>
#include <optional>

#include "recognition/SignatureTables.h"
#include "sources/emulation/ReplaySource.h"
#include "ui/EmulationSwitch.h"
#include "ui/ReportBuilderLister.h"
#include "ui/qt/KestroveWindow.h"
#include "ui/qt/UserSignatures.h"

bool CKestroveTestApp::InitInstance()
{
    // Before the first listing, which the window makes as it opens.
    const CSignatureTables tables = LoadUserSignatures(nullptr);
    std::optional<CReplaySource> replay;
    if (EmulationRequested(m_arguments)) {
        replay.emplace(m_live, std::filesystem::current_path());
    }
    CReportBuilderLister lister(replay ? static_cast<SnapshotSource&>(*replay) : m_live, tables);
    CKestroveWindow dialog(lister);
    dialog.exec();  // the result does not matter: Exit, Escape and the close box all end the program
    return false;
}
