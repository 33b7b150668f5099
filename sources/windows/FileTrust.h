// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file is the one its maker signed, by Authenticode: the file's own
// signature, or else its entry in a system catalog.
//
// WinVerifyTrust runs under the generic Authenticode policy with no window, no
// revocation check and nothing fetched from the network (only what is cached). A file
// without a signature of its own is hashed by the catalog administrator, SHA-256
// first where the system has those catalogs (Windows 8 on), then SHA-1, and checked
// as the member of the first catalog that holds it. The signer is named only when the
// signature verifies: the file's own signer, or the catalog's.
//
//   WinVerifyTrust says                          verdict
//   ERROR_SUCCESS                                Verified (Authenticode or Catalog), by the signer
//   TRUST_E_NOSIGNATURE, TRUST_E_SUBJECT_FORM_   (own signature) look in the catalogs;
//     UNKNOWN                                    in none: Unverified "unsigned"
//   TRUST_E_BAD_DIGEST, CRYPT_E_HASH_VALUE,      Tampered "signature does not match the file"
//     NTE_BAD_SIGNATURE
//   CERT_E_UNTRUSTEDROOT, CERT_E_CHAINING,       Unverified "signer not trusted"
//     TRUST_E_EXPLICIT_DISTRUST, CERT_E_* and
//     TRUST_E_* of the chain, the time stamp or
//     the policy, CRYPT_E_SECURITY_SETTINGS
//   anything else                                Unknown "could not be checked: WHY"
//
// WHY is "file not found", "access denied", "file in use", "read error", "not
// supported", "no full path" (a name the system gave without its folder), or "error
// N" with the system's code (hexadecimal for an HRESULT).
#pragma once

#include <string>

#include "platform/Types.h"
#include "snapshot/Authenticity.h"

// The verdict WinVerifyTrust's answer gives, for a signature of the kind source names
// (Authenticode: the file's own; Catalog: a catalog's). Success leaves by empty.
Authenticity VerdictOfTrust(LONG status, AuthenticitySource source);

// The words after "could not be checked: " for a system error code or an HRESULT.
std::wstring FailureWords(DWORD code);

// Checks one file by its full path.
Authenticity CheckFileTrust(const std::wstring& path);
