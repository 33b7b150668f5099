// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/gui/KestroveTestApp.h"

#include "recognition/SignatureTables.h"
#include "ui/ReportBuilderLister.h"
#include "ui/qt/KestroveWindow.h"
#include "ui/qt/UserSignatures.h"

bool CKestroveTestApp::InitInstance()
{
    // Before the first listing, which the window makes as it opens.
    const CScopedSignatureTables tables(LoadUserSignatures(nullptr));
    CReportBuilderLister lister;
    CKestroveWindow dialog(lister);
    dialog.exec();  // the result does not matter: Exit, Escape and the close box all end the program
    return false;
}
