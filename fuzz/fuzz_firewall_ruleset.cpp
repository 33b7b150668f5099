// SPDX-License-Identifier: GPL-2.0-or-later
// The ruleset walk over nlohmann/json's parser on arbitrary text: nothing may crash,
// and the verdict exists exactly when the text is JSON, nests no deeper than a
// listing could, and is an object whose "nftables" member is an array.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/firewall/FirewallRuleset.h"

namespace {

using Json = nlohmann::json;

// Finds the deepest nesting: how many arrays and objects enclose a value at most.
struct DepthCounter : nlohmann::json_sax<Json> {
    int open = 0;
    int deepest = 0;

    bool Value()
    {
        deepest = open > deepest ? open : deepest;
        return true;
    }
    bool Open()
    {
        Value();
        ++open;
        return true;
    }
    bool Close()
    {
        --open;
        return true;
    }

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(); }
    bool key(string_t&) override { return Value(); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto verdict = sys::InputIsFiltered(text);

    const Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    DepthCounter depth;
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &depth, nlohmann::detail::input_format_t::json,
                                        /*strict=*/true);
    const bool listing = !value.is_discarded() && parsed && depth.deepest <= 128 && value.is_object() &&
                         value.contains("nftables") && value["nftables"].is_array();
    FUZZ_CHECK(verdict.has_value() == listing);
    heap.CheckBound();
    return 0;
}
