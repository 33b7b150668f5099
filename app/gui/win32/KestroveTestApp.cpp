// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/gui/KestroveTestApp.h"

#include <filesystem>
#include <optional>

#include "sources/emulation/ReplaySource.h"
#include "ui/EmulationSwitch.h"
#include "ui/ReportBuilderLister.h"
#include "ui/win32/KestroveWindow.h"
#include "ui/win32/RichEditLibrary.h"
#include "ui/win32/UserSignatures.h"

bool CKestroveTestApp::InitInstance()
{
    // The report view's window class lives in the rich-edit library.
    const CRichEditLibrary richEdit;
    const CSignatureTables tables = LoadUserSignatures(nullptr);
    std::optional<CReplaySource> replay;
    if (EmulationRequested(m_arguments)) {
        replay.emplace(m_live, std::filesystem::current_path());
    }
    CReportBuilderLister lister(replay ? static_cast<SnapshotSource&>(*replay) : m_live, tables);
    CKestroveWindow dialog(::GetModuleHandleW(nullptr), lister);
    dialog.DoModal();  // the result does not matter: Exit, Escape and the close box all end the program
    return false;
}
