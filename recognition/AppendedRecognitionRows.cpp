// SPDX-License-Identifier: GPL-2.0-or-later
// Security products of today, appended after the given rows of each table. Each row
// was checked against the names of stock Windows 10/11, Wine and Debian 12 systems
// (tests/data/corpus); a shorter fragment would have matched one of them where a row
// looks longer than it needs to be.
//
// Process rows of Windows executables are substrings of the path, as the given rows
// are. Process rows of Linux programs match the executable's base name as a whole, or
// as a prefix where the kernel cuts the name at 15 characters or a product runs many
// programs of one stem. Service rows keep case, as the given rows do, and look at the
// display name and the short name of a service.
//
// Where a name matches several rows the most specific one counts (MatchRule), so a row
// may hold another: fortfirewall.exe holds the given firewall.exe, "FireEye" the given
// "eEye".
#include "recognition/RecognitionTables.h"

namespace {

using T = SignatureTable;
using K = MatchKind;

constexpr AppendedRow kRows[] = {
    // --- Windows processes ---
    {T::Antivirus, L"nissrv.exe", L"Microsoft Defender Network Inspection", K::Substring},
    {T::Antivirus, L"mpdefendercoreservice.exe", L"Microsoft Defender Core", K::Substring},
    // Never a bare "sense": DataSenseLiveTileTask.exe.
    {T::Antivirus, L"mssense.exe", L"Microsoft Defender for Endpoint", K::Substring},
    {T::Antivirus, L"senseir.exe", L"Microsoft Defender for Endpoint", K::Substring},
    {T::Antivirus, L"sensecncproxy.exe", L"Microsoft Defender for Endpoint", K::Substring},
    {T::Antivirus, L"sensendr.exe", L"Microsoft Defender for Endpoint", K::Substring},
    {T::Antivirus, L"csfalconservice.exe", L"CrowdStrike Falcon", K::Substring},
    {T::Antivirus, L"csfalconcontainer.exe", L"CrowdStrike Falcon", K::Substring},
    {T::Antivirus, L"sentinelagent.exe", L"SentinelOne", K::Substring},
    {T::Antivirus, L"sentinelservicehost.exe", L"SentinelOne", K::Substring},
    {T::Antivirus, L"sentinelstaticengine.exe", L"SentinelOne", K::Substring},
    {T::Antivirus, L"sentinelhelperservice.exe", L"SentinelOne", K::Substring},
    {T::Antivirus, L"ekrn.exe", L"ESET", K::Substring},
    {T::Antivirus, L"egui.exe", L"ESET", K::Substring},
    {T::Antivirus, L"eguiproxy.exe", L"ESET", K::Substring},
    {T::Antivirus, L"eiconnector.exe", L"ESET Inspect", K::Substring},
    {T::Antivirus, L"bdservicehost.exe", L"Bitdefender", K::Substring},
    {T::Antivirus, L"bdagent.exe", L"Bitdefender", K::Substring},
    {T::Antivirus, L"epsecurityservice.exe", L"Bitdefender GravityZone", K::Substring},
    {T::Antivirus, L"avastsvc.exe", L"Avast", K::Substring},
    {T::Antivirus, L"avgsvc.exe", L"AVG", K::Substring},
    {T::Antivirus, L"aswidsagent.exe", L"AVG", K::Substring},
    {T::Firewall, L"afwserv.exe", L"Avast/AVG Firewall", K::Substring},
    // Never a bare "mbam" or "mbae": MbaeParserTask.exe.
    {T::Antispyware, L"mbamservice.exe", L"Malwarebytes", K::Substring},
    {T::Antivirus, L"sophoshealth.exe", L"Sophos", K::Substring},
    {T::Antivirus, L"sophosfilescanner.exe", L"Sophos", K::Substring},
    {T::Antivirus, L"sophosntpservice.exe", L"Sophos", K::Substring},
    {T::Antivirus, L"sophosfs.exe", L"Sophos", K::Substring},
    {T::Antivirus, L"mcsagent.exe", L"Sophos Central / HitmanPro.Alert", K::Substring},
    {T::Antivirus, L"mcsclient.exe", L"Sophos Central / HitmanPro.Alert", K::Substring},
    {T::Antivirus, L"sspservice.exe", L"Sophos Central / HitmanPro.Alert", K::Substring},
    {T::Antivirus, L"sedservice.exe", L"Sophos Central / HitmanPro.Alert", K::Substring},
    {T::Antivirus, L"hmpalert.exe", L"Sophos Central / HitmanPro.Alert", K::Substring},
    {T::Antivirus, L"ccsvchst.exe", L"Symantec Endpoint Protection", K::Substring},
    {T::Antivirus, L"mcshield.exe", L"McAfee/Trellix", K::Substring},
    {T::Antivirus, L"mfemms.exe", L"McAfee/Trellix", K::Substring},
    {T::Antivirus, L"mfevtps.exe", L"McAfee/Trellix", K::Substring},
    {T::Antivirus, L"mfeesp.exe", L"McAfee/Trellix", K::Substring},
    {T::Antivirus, L"masvc.exe", L"McAfee/Trellix", K::Substring},
    {T::Antivirus, L"macmnsvc.exe", L"McAfee/Trellix", K::Substring},
    {T::Firewall, L"mfefire.exe", L"McAfee/Trellix Firewall", K::Substring},
    {T::Antivirus, L"xagt.exe", L"Trellix (FireEye) HX", K::Substring},
    {T::Antivirus, L"wrsa.exe", L"Webroot SecureAnywhere", K::Substring},
    {T::Antivirus, L"cylancesvc.exe", L"BlackBerry Cylance", K::Substring},
    // Never "traps".
    {T::Antivirus, L"cyserver.exe", L"Palo Alto Cortex XDR", K::Substring},
    {T::Antivirus, L"cyveraservice.exe", L"Palo Alto Cortex XDR", K::Substring},
    {T::Antivirus, L"cytray.exe", L"Palo Alto Cortex XDR", K::Substring},
    {T::Antivirus, L"psanhost.exe", L"Panda / WatchGuard", K::Substring},
    {T::Antivirus, L"avkwctl.exe", L"G DATA", K::Substring},
    {T::Antivirus, L"avkproxy.exe", L"G DATA", K::Substring},
    {T::Antivirus, L"gdscan.exe", L"G DATA", K::Substring},
    {T::Firewall, L"cmdagent.exe", L"Comodo Internet Security", K::Substring},
    {T::Antivirus, L"avpui.exe", L"Kaspersky", K::Substring},
    {T::Antivirus, L"klnagent.exe", L"Kaspersky", K::Substring},
    {T::Antivirus, L"kavfs.exe", L"Kaspersky", K::Substring},
    {T::Antivirus, L"tmccsf.exe", L"Trend Micro", K::Substring},
    {T::Antivirus, L"tmbmsrv.exe", L"Trend Micro", K::Substring},
    {T::Antivirus, L"coreserviceshell.exe", L"Trend Micro", K::Substring},
    {T::Antivirus, L"endpointbasecamp.exe", L"Trend Micro", K::Substring},
    // Never "amsvc": camsvc.
    {T::Antivirus, L"cybereasonav.exe", L"Cybereason", K::Substring},
    {T::Antivirus, L"minionhost.exe", L"Cybereason", K::Substring},
    {T::Antivirus, L"crssvc.exe", L"Cybereason", K::Substring},
    {T::Antivirus, L"hurukai.exe", L"HarfangLab", K::Substring},
    {T::Antivirus, L"fortiedr.exe", L"FortiEDR", K::Substring},
    {T::Firewall, L"simplewall.exe", L"simplewall", K::Substring},
    {T::Firewall, L"tinywall.exe", L"TinyWall", K::Substring},
    {T::Firewall, L"fortfirewall.exe", L"Fort Firewall", K::Substring},
    // elastic-endpoint.exe, wazuh-agent.exe and portmaster-core.exe are found by the
    // prefix rows below, which serve both systems.

    // --- Linux processes ---
    {T::Antivirus, L"clamd", L"ClamAV", K::WholeName},
    {T::Antivirus, L"clamonacc", L"ClamAV", K::WholeName},
    {T::Antivirus, L"freshclam", L"ClamAV updater", K::WholeName},
    // Never a bare "falcon": python3-falcon.
    {T::Antivirus, L"falcond", L"CrowdStrike Falcon", K::WholeName},
    {T::Antivirus, L"falcon-sensor", L"CrowdStrike Falcon", K::WholeName},
    {T::Antivirus, L"wdavdaemon", L"Microsoft Defender for Endpoint", K::WholeName},
    {T::Antivirus, L"esets_daemon", L"ESET", K::WholeName},
    {T::Antivirus, L"oaeventd", L"ESET Server/Endpoint Security", K::WholeName},
    // sophos_watchdog, sophos_threat_detector, sophos_managementagent, ...; a bare
    // "sophos" would also match the Windows programs above a second time.
    {T::Antivirus, L"sophos_", L"Sophos", K::Prefix},
    {T::Antivirus, L"savscand", L"Sophos", K::WholeName},
    // Sophos Anti-Virus for Linux (/opt/sophos-av/sbin/savd) and the anti-virus plug-in
    // of Sophos Protection for Linux (/opt/sophos-spl/plugins/av/sbin/soapd).
    {T::Antivirus, L"savd", L"Sophos", K::WholeName},
    {T::Antivirus, L"soapd", L"Sophos", K::WholeName},
    {T::Antivirus, L"bdsecd", L"Bitdefender GravityZone", K::WholeName},
    {T::Antivirus, L"ds_agent", L"Trend Micro Deep Security", K::WholeName},
    {T::Antivirus, L"ds_am", L"Trend Micro Deep Security", K::WholeName},
    {T::Antivirus, L"kesl", L"Kaspersky", K::WholeName},
    {T::Antivirus, L"klnagent", L"Kaspersky", K::WholeName},
    // Never "cma".
    {T::Antivirus, L"isecespd", L"Trellix ENS / Agent", K::WholeName},
    {T::Antivirus, L"masvc", L"Trellix ENS / Agent", K::WholeName},
    {T::Antivirus, L"macmnsvc", L"Trellix ENS / Agent", K::WholeName},
    {T::Antivirus, L"s1-agent", L"SentinelOne", K::WholeName},
    // sentinelone-agent, as the kernel cuts it.
    {T::Antivirus, L"sentinelone-age", L"SentinelOne", K::Prefix},
    {T::Antivirus, L"cylancesvc", L"Cylance", K::WholeName},
    {T::Antivirus, L"cbagentd", L"Carbon Black", K::WholeName},
    // wazuh-agentd, wazuh-modulesd, wazuh-syscheckd, ...; also wazuh-agent.exe.
    {T::Antivirus, L"wazuh-", L"Wazuh", K::Prefix},
    {T::Antivirus, L"ossec-agentd", L"OSSEC", K::WholeName},
    // elastic-endpoint, as the kernel cuts it; also elastic-endpoint.exe.
    {T::Antivirus, L"elastic-endpoin", L"Elastic Defend", K::Prefix},
    // A Python program: its executable is the interpreter, and only the kernel's name
    // (what a process snapshot shows when the executable cannot be read) says firewalld.
    {T::Firewall, L"firewalld", L"firewalld", K::WholeName},
    {T::Firewall, L"opensnitchd", L"OpenSnitch", K::WholeName},
    // portmaster-core and its versioned files; also portmaster-core.exe.
    {T::Firewall, L"portmaster-core", L"Safing Portmaster", K::Prefix},
    // A Perl program that names itself "lfd - sleeping", "lfd - scanning ...".
    {T::Firewall, L"lfd - ", L"ConfigServer Firewall (lfd)", K::Prefix},

    // --- services (Windows) and units (Linux) ---
    // Present on every Windows 10/11; listed only while they run.
    {T::Service, L"WinDefend", L"Microsoft Defender", K::Substring},
    {T::Service, L"WdNisSvc", L"Microsoft Defender", K::Substring},
    {T::Service, L"MDCoreSvc", L"Microsoft Defender", K::Substring},
    // Installed even when the machine is not enrolled; as a substring it would match
    // "License Manager" and many more.
    {T::Service, L"Sense", L"Microsoft Defender for Endpoint", K::WholeName},
    {T::Service, L"mpssvc", L"Windows Defender Firewall", K::Substring},
    {T::Service, L"CSFalconService", L"CrowdStrike", K::Substring},
    {T::Service, L"CSAgent", L"CrowdStrike", K::Substring},
    {T::Service, L"SentinelAgent", L"SentinelOne", K::Substring},
    {T::Service, L"SentinelHelperService", L"SentinelOne", K::Substring},
    {T::Service, L"SentinelStaticEngine", L"SentinelOne", K::Substring},
    {T::Service, L"ekrn", L"ESET", K::Substring},
    {T::Service, L"EraAgentSvc", L"ESET", K::Substring},
    {T::Service, L"ehttpsrv", L"ESET", K::Substring},
    // Also epfwwfp.
    {T::Service, L"epfw", L"ESET firewall", K::Substring},
    {T::Service, L"MBAMService", L"Malwarebytes", K::Substring},
    {T::Service, L"SAVService", L"Sophos", K::Substring},
    {T::Service, L"hmpalertsvc", L"Sophos", K::Substring},
    {T::Service, L"SntpService", L"Sophos", K::Substring},
    // Sophos services are named with spaces: "Sophos Health Service", ...
    {T::Service, L"Sophos ", L"Sophos", K::Substring},
    {T::Service, L"McShield", L"McAfee/Trellix", K::Substring},
    {T::Service, L"mfemms", L"McAfee/Trellix", K::Substring},
    {T::Service, L"mfevtp", L"McAfee/Trellix", K::Substring},
    {T::Service, L"mfewc", L"McAfee/Trellix", K::Substring},
    {T::Service, L"masvc", L"McAfee/Trellix", K::Substring},
    {T::Service, L"macmnsvc", L"McAfee/Trellix", K::Substring},
    {T::Service, L"McAfeeFramework", L"McAfee/Trellix", K::Substring},
    {T::Service, L"mfefire", L"Trellix Firewall", K::Substring},
    {T::Service, L"xagt", L"Trellix HX", K::Substring},
    {T::Service, L"KAVFS", L"Kaspersky", K::Substring},
    // Also the Linux unit klnagent64.
    {T::Service, L"klnagent", L"Kaspersky", K::Substring},
    // "AVP" followed by the version, such as AVP21.3.
    {T::Service, L"AVP", L"Kaspersky", K::Prefix},
    {T::Service, L"ntrtscan", L"Trend Micro", K::Substring},
    {T::Service, L"tmlisten", L"Trend Micro", K::Substring},
    {T::Service, L"TmCCSF", L"Trend Micro", K::Substring},
    {T::Service, L"TMBMServer", L"Trend Micro", K::Substring},
    {T::Service, L"AMSP", L"Trend Micro", K::Substring},
    {T::Service, L"TmPfw", L"Trend Micro firewall", K::Substring},
    {T::Service, L"WRSVC", L"Webroot", K::Substring},
    {T::Service, L"CylanceSvc", L"Cylance", K::Substring},
    {T::Service, L"cyserver", L"Cortex XDR", K::Substring},
    {T::Service, L"CyveraService", L"Cortex XDR", K::Substring},
    {T::Service, L"tlaservice", L"Cortex XDR", K::Substring},
    {T::Service, L"twdservice", L"Cortex XDR", K::Substring},
    {T::Service, L"avast! Antivirus", L"Avast", K::Substring},
    {T::Service, L"aswBcc", L"Avast", K::Substring},
    {T::Service, L"PandaAetherAgent", L"Panda / WatchGuard", K::Substring},
    {T::Service, L"PSUAService", L"Panda / WatchGuard", K::Substring},
    {T::Service, L"NanoServiceMain", L"Panda / WatchGuard", K::Substring},
    {T::Service, L"AVKWCtl", L"G DATA", K::Substring},
    {T::Service, L"AVKProxy", L"G DATA", K::Substring},
    {T::Service, L"GDScan", L"G DATA", K::Substring},
    {T::Service, L"FSMA", L"F-Secure / WithSecure", K::Substring},
    {T::Service, L"fsdevcon", L"F-Secure / WithSecure", K::Substring},
    {T::Service, L"FSORSPClient", L"F-Secure / WithSecure", K::Substring},
    {T::Service, L"SepMasterService", L"Symantec", K::Substring},
    {T::Service, L"SmcService", L"Symantec", K::Substring},
    {T::Service, L"VSSERV", L"Bitdefender", K::Substring},
    {T::Service, L"bdredline", L"Bitdefender", K::Substring},
    {T::Service, L"EPSecurityService", L"Bitdefender", K::Substring},
    {T::Service, L"EPProtectedService", L"Bitdefender", K::Substring},
    {T::Service, L"EPUpdateService", L"Bitdefender", K::Substring},
    {T::Service, L"epag", L"Bitdefender", K::WholeName},
    {T::Service, L"WazuhSvc", L"Wazuh", K::Substring},
    {T::Service, L"OssecSvc", L"Wazuh", K::Substring},
    {T::Service, L"TinyWall", L"TinyWall", K::Substring},
    {T::Service, L"PortmasterCore", L"Portmaster", K::Substring},
    // Display names for reports replayed without short names, where a given row would
    // take them: "AntiVir" lies in each (Avira), and these are longer. The second also
    // finds GDScan, shown as "GDSG Data AntiVirus Scan Service".
    {T::Service, L"Clam AntiVirus", L"ClamAV", K::Substring},
    {T::Service, L"G Data AntiVirus", L"G DATA", K::Substring},
    // Linux units, by their names.
    {T::Service, L"clamav-daemon", L"ClamAV", K::WholeName},
    {T::Service, L"clamav-freshclam", L"ClamAV", K::WholeName},
    {T::Service, L"clamav-clamonacc", L"ClamAV", K::WholeName},
    {T::Service, L"falcon-sensor", L"CrowdStrike", K::WholeName},
    {T::Service, L"mdatp", L"Microsoft Defender for Endpoint", K::WholeName},
    {T::Service, L"wazuh-agent", L"Wazuh", K::WholeName},
    {T::Service, L"sophos-spl", L"Sophos", K::WholeName},
    {T::Service, L"bdsec", L"Bitdefender", K::WholeName},
    {T::Service, L"ds_agent", L"Trend Micro", K::WholeName},
    {T::Service, L"kesl", L"Kaspersky", K::WholeName},
    {T::Service, L"cylancesvc", L"Cylance", K::WholeName},
    {T::Service, L"traps_pmd", L"Cortex XDR", K::WholeName},
    {T::Service, L"cybereason-sensor", L"Cybereason", K::WholeName},
    {T::Service, L"elastic-agent", L"Elastic", K::WholeName},
    {T::Service, L"mbdaemon", L"Malwarebytes", K::WholeName},
    {T::Service, L"eraagent", L"ESET", K::WholeName},
    {T::Service, L"MFEcma", L"Trellix Agent", K::WholeName},
    {T::Service, L"cbsensor", L"Carbon Black", K::WholeName},
    // ufw and nftables run once at boot: their unit stays active with no process.
    {T::Service, L"firewalld", L"firewalld", K::WholeName},
    {T::Service, L"ufw", L"ufw", K::WholeName},
    {T::Service, L"opensnitch", L"OpenSnitch", K::WholeName},
    {T::Service, L"nftables", L"nftables", K::WholeName},

    // --- companies (Windows CompanyName; Linux package maintainer or vendor) ---
    // Trend Micro, McAfee, Kaspersky, Avira, Comodo, Symantec, F-Secure, Panda and ESET
    // are given rows already.
    {T::Company, L"CrowdStrike", L"", K::Substring},
    // A company's label names the company, not one of its products: Palo Alto Networks
    // also makes the GlobalProtect VPN client, Check Point its VPN clients, and Gen
    // Digital more than its security brands.
    {T::Company, L"Palo Alto Networks", L"", K::Substring},
    {T::Company, L"AVAST Software", L"Avast", K::Substring},
    {T::Company, L"AVG Technologies", L"AVG", K::Substring},
    {T::Company, L"Check Point", L"", K::Substring},
    {T::Company, L"Sentinel Labs", L"SentinelOne", K::Substring},
    {T::Company, L"SentinelOne", L"", K::Substring},
    {T::Company, L"Bitdefender", L"", K::Substring},
    {T::Company, L"Malwarebytes", L"", K::Substring},
    {T::Company, L"Sophos", L"", K::Substring},
    {T::Company, L"Webroot", L"", K::Substring},
    {T::Company, L"WithSecure", L"", K::Substring},
    {T::Company, L"G DATA", L"", K::Substring},
    {T::Company, L"Emsisoft", L"", K::Substring},
    {T::Company, L"Cylance", L"", K::Substring},
    {T::Company, L"Carbon Black", L"", K::Substring},
    {T::Company, L"Cybereason", L"", K::Substring},
    {T::Company, L"Musarubra", L"Trellix", K::Substring},
    {T::Company, L"Trellix", L"", K::Substring},
    {T::Company, L"FireEye", L"", K::Substring},
    {T::Company, L"NortonLifeLock", L"Norton", K::Substring},
    {T::Company, L"Gen Digital", L"", K::Substring},
    {T::Company, L"Quick Heal", L"", K::Substring},
    {T::Company, L"VIPRE", L"", K::Substring},
    {T::Company, L"K7 Computing", L"", K::Substring},
    {T::Company, L"Zemana", L"", K::Substring},
    {T::Company, L"MicroWorld", L"eScan", K::Substring},
    {T::Company, L"AhnLab", L"", K::Substring},
    {T::Company, L"ClamAV Team", L"ClamAV", K::Substring},
    {T::Company, L"Wazuh", L"", K::Substring},
    {T::Company, L"Microsoft Defender Group", L"Microsoft Defender for Endpoint", K::Substring},
};

}  // namespace

const std::span<const AppendedRow> AppendedRecognitionRows{kRows};
