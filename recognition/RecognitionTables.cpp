// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/RecognitionTables.h"

// The brace list may not hold more rows than FirewallProcessRows, but a shorter list would still
// compile and leave trailing rows with an empty fragment and label. The count in the header and
// this list must therefore change together. CSignatureTables::GivenOnly copies each row, in this
// order, into a substring row of the Firewall table.
const std::array<ProcessTableRow, FirewallProcessRows> FirewallProcessTable{{
    {L"vsmon.exe", L"ZoneAlarm"},
    {L"issvc.exe", L"Norton Internet Security"},
    {L"nscsrvce.exe", L"Norton Internet Security 2006"},
    {L"blackd.exe", L"BlackICE"},
    {L"smc.exe", L"Sygate/Symantec"},
    {L"kpfss.exe", L"Kerio"},
    {L"kasvc.exe", L"Kaspersky"},
    {L"kavpf.exe", L"Kaspersky Anti-Hacker"},
    {L"mpfagent.exe", L"McAfee"},
    {L"ca.exe", L"ezTrust"},
    {L"fsdfwd.exe", L"F-Secure"},
    {L"outpost.exe", L"Outpost"},
    {L"ofcpfwsvc.exe", L"Trend Micro"},
    {L"tmpfw.exe", L"Trend Micro"},
    {L"scfservice.exe", L"Sophos"},
    {L"nSvcAppFlt.exe", L"NVidia"},
    {L"nSvcIp.exe", L"NVidia"},
    {L"vsserv.exe", L"BitDefender 9"},
    {L"bdswitch.exe", L"BitDefender 8"},
    {L"lmgui.exe", L"BitDefender"},
    {L"firewall.exe", L"PCSecurityShield/BitGuard Personal Firewall"},
    {L"pavfires.exe", L"Panda Anti-Virus Firewall"},
    {L"persfw.exe", L"Kerio/Tiny Personal Firewall"},
    {L"npfsvc32.exe", L"Norman Personal Firewall"},
    {L"fwservice.exe", L"PC Tools"},
    {L"blinksvc.exe", L"eEye Digital Security"},
    {L"cfp.exe", L"Comodo"},
    {L"nisserv.exe", L"Norton Internet Security 2002"},
    {L"fwebprot.exe", L"Fritz!dsl Firewall"},
    {L"igdctrl.exe", L"Fritz!dsl Firewall"},
    {L"oasvr.exe", L"Online Armor"},
    // Matches the program's own executable, so that firewall recognition can be
    // tried out on a machine without a firewall.
    {L"kestrove", L"this program (test only)"},
}};

// Rows that share a label still get separate counters, since RecognitionCounters keeps one counter
// per row, so a listing can tell which of those process names matched.
const std::array<ProcessTableRow, AntivirusProcessRows> AntivirusProcessTable{{
    {L"pccntmon.exe", L"TrendMicro"},
    {L"ntrtscan.exe", L"TrendMicro"},
    {L"tmlisten.exe", L"TrendMicro"},
    {L"ashwebsv.exe", L"Avast WebShield"},
    {L"ashserv.exe", L"Avast AntiVirus"},
    {L"avguard.exe", L"Avira"},
    {L"avp.exe", L"Kaspersky Lab"},
    {L"navapsvc.exe", L"Norton Antivirus"},
    {L"ScanningProcess.exe", L"ZoneAlarm"},
    {L"TFService.exe", L"PC Tools Threadfire"},
    {L"Rtvscan.exe", L"Symantec Internet Security"},
    {L"nod32krn.exe", L"Eset NOD32"},
}};

// Rows 2 and 4 repeat the same fragment on purpose: both are tested and both count.
const std::array<ProcessTableRow, AntispywareProcessRows> AntispywareProcessTable{{
    {L"teatimer.exe", L"SpyBot S'n'D/Safer Networking Limited"},
    {L"a2service.exe", L"aSquared/Emsi Software GmbH"},
    {L"msascui.exe", L"Microsoft Windows Defender"},
    {L"msmpeng.exe", L"Microsoft Windows Defender"},
    {L"msascui.exe", L"Microsoft Windows Defender"},
    {L"SUPERAntiSpyware.exe", L"SUPERAntiSpyware"},
    {L"AOLSP Scheduler.exe", L"AOL"},
    {L"aawservice.exe", L"Ad-Aware"},
    {L"SpySweeper.exe", L"Webroot Software, Inc."},
    {L"sgmain.exe", L"SpywareGuard"},
}};

// The alias goes into SignatureRow::label and may be empty, as it may for company rows read from
// signature files. A short fragment can lie inside a longer company name. Under
// MatchRule::MostSpecific such a row does not count when each of its matches lies inside a longer
// row's match, while under EveryMatch both rows count.
const std::array<VendorCompanyRow, VendorCompanyRows> VendorCompanyTable{{
    {L"Zone Labs", L""},
    {L"Symantec Corporation", L""},
    {L"Computer Associates", L""},
    {L"Trend Micro", L""},
    {L"McAfee", L""},
    {L"Agnitum", L""},
    {L"GRISOFT", L"AVG"},
    {L"F-Secure", L""},
    {L"ALWIL", L"avast"},
    {L"Avira", L""},
    {L"Kaspersky", L""},
    {L"PC Tools", L""},
    {L"Comodo", L""},
    {L"Panda", L""},
    {L"eEye", L""},
    {L"Eset", L"NOD32"},
    {L"Tall Emu", L"Online Armor"},
}};

// Service rows keep case when compared, and the given vendor column is also tried as a fragment.
// Under MatchRule::EveryMatch a service takes the first matching row, with fragments tried before
// vendor labels.
const std::array<ServiceNameRow, ServiceNameRows> ServiceNameTable{{
    {L"OfficeScanNT", L"Trend Micro"},
    {L"TrueVector", L"ZoneAlarm"},
    {L"AntiVir", L"Avira"},
    {L"Norton", L"Norton/Symantec"},
    {L"AVG", L"AVG"},
    {L"SYMTDI", L"Norton/Symantec"},
    {L"avgio", L"Avira"},
    {L"avgntflt", L"Avira"},
    {L"avipbb", L"Avira"},
}};
