// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/RecognitionCounters.h"

#include "recognition/SignatureTables.h"

RecognitionCounters::RecognitionCounters(const CSignatureTables& tables)
{
    Reset(tables);
}

void RecognitionCounters::Reset(const CSignatureTables& tables)
{
    // assign both resizes and zeroes each vector, so counts from an earlier listing, or from a
    // table set of another size, never carry over.
    firewall.assign(tables.Rows(SignatureTable::Firewall).size(), 0);
    antivirus.assign(tables.Rows(SignatureTable::Antivirus).size(), 0);
    antispyware.assign(tables.Rows(SignatureTable::Antispyware).size(), 0);
    company.assign(tables.Rows(SignatureTable::Company).size(), 0);
    serviceFragment.assign(tables.Rows(SignatureTable::Service).size(), 0);
    // Sized by the whole service table, like serviceFragment, so both vectors share one index per
    // service row.
    serviceVendor.assign(tables.Rows(SignatureTable::Service).size(), 0);
}
