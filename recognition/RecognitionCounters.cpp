#include "recognition/RecognitionCounters.h"

void RecognitionCounters::Reset()
{
    firewall.fill(0);
    antivirus.fill(0);
    antispyware.fill(0);
    company.fill(0);
    serviceFragment.fill(0);
    serviceVendor.fill(0);
}
