// SPDX-License-Identifier: GPL-2.0-or-later
// The 8-bit code pages the fake offers: UTF-8, and Latin-1 as a single-byte code page
// that lacks most characters.
#pragma once

#include <string>
#include <string_view>

namespace sys {

enum class FakeCodePage { Utf8, Latin1 };

std::string WideToFakeCodePage(FakeCodePage codePage, std::wstring_view text);
std::wstring FakeCodePageToWide(FakeCodePage codePage, std::string_view bytes);

}  // namespace sys
