// SPDX-License-Identifier: GPL-2.0-or-later
// The Kestrove window, run modally, whose listings all write one report in the shape
// of a "Processes + Modules" listing with process ids, in every report colour: each
// process line followed by its module lines, as the report builder writes them. The
// emulation input carries no modules and Wine runs no security software, so a real
// listing under Wine cannot show them; this one goes through the same dialog, lister
// wrapper and view. For screenshot-modules.sh.
#include <string>

#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "report/ReportView.h"
#include "ui/ReportLister.h"
#include "ui/win32/KestroveWindow.h"
#include "ui/win32/RichEditLibrary.h"

namespace {

class CModulesListing : public IReportLister {
public:
    std::vector<BackEnd> BackEnds() override
    {
        return {{1, "psapi", L"Use PSAPI", true}, {2, "toolhelp", L"Use Toolhelp", true}};
    }
    std::int32_t DefaultBackEnd() override { return 2; }
    std::wstring UserName() override { return L"tester"; }

    std::wstring List(const ListOptions&, std::wstring_view, ActivityTable&, ReportView& view) override
    {
        using C = ReportColor;
        struct Process {
            const wchar_t* line;
            C colour;
        };
        const Process processes[] = {
            {L"         4 C:\\WINDOWS\\System32\\smss.exe (Microsoft Corporation / Windows Session Manager)", C::Black},
            {L"       348 C:\\Program Files\\Zone Labs\\ZoneAlarm\\vsmon.exe (Zone Labs, Inc. / TrueVector Service)",
             C::Red},
            {L"       612 C:\\Program Files\\Grisoft\\avgamsvr.exe (GRISOFT / AVG Alert Manager)", C::Blue},
            {L"       840 C:\\Program Files\\Avira\\avguard.exe (Avira GmbH / Antivirus Guard) -> Avira", C::Orange},
            {L"      1016 C:\\Kestrove\\Kestrove.exe (Kestrove / Kestrove) -> this program (test only)", C::Green},
            {L"      1204 C:\\Tools\\ksv.exe ( / ) -> this program (test only)", C::DarkYellow},
        };
        const wchar_t* modules[] = {
            L"-- C:\\WINDOWS\\system32\\ntdll.dll (Microsoft Corporation / NT Layer DLL)",
            L"-- C:\\WINDOWS\\system32\\kernel32.dll (Microsoft Corporation / Windows NT BASE API Client DLL)",
            L"-- C:\\WINDOWS\\system32\\user32.dll (Microsoft Corporation / Multi-User Windows USER API Client DLL)",
        };
        view.ClearReport();
        view.AppendReportText(L"Windows Firewall is on\r\n", C::Red);
        for (const Process& process : processes) {
            std::wstring block = std::wstring(process.line) + L"\r\n";
            for (const wchar_t* module : modules) {
                block += module;
                block += L"\r\n";
            }
            view.AppendReportText(block, process.colour);
        }
        return L"6 of 6 shown";
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    sys::Install(&sys::NativeSystem());
    const CRichEditLibrary richEdit;
    CModulesListing lister;
    CKestroveWindow window(instance, lister);
    window.DoModal();
    return 0;
}
