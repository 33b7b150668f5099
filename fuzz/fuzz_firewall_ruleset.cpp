// SPDX-License-Identifier: GPL-2.0-or-later
// The JSON reader and the firewall verdict on arbitrary text: neither may crash, and
// the verdict exists exactly when the text is an object whose "nftables" member is
// an array.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/FirewallRuleset.h"
#include "platform/linux/JsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = sys::ParseJson(text);
    const auto verdict = sys::InputIsFiltered(text);
    bool listing = false;
    if (value && value->Is(sys::CJsonValue::Kind::Object)) {
        const sys::CJsonValue* entries = value->Find("nftables");
        listing = entries != nullptr && entries->Is(sys::CJsonValue::Kind::Array);
    }
    FUZZ_CHECK(verdict.has_value() == listing);
    heap.CheckBound();
    return 0;
}
