#include "app/gui/KestroveTestApp.h"

#include "ui/ReportBuilderLister.h"
#include "ui/qt/KestroveWindow.h"

bool CKestroveTestApp::InitInstance()
{
    CReportBuilderLister lister;
    CKestroveWindow dialog(lister);
    dialog.exec();  // the result does not matter: Exit, Escape and the close box all end the program
    return false;
}
