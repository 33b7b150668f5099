// UTF-16 little-endian bytes, as another process holds its texts, to wide text and
// back, for wide text of either width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Decodes whole 16-bit units only; a trailing odd byte is ignored. A lone surrogate
// becomes U+FFFD where wide text is 32 bits wide, and is kept as it is otherwise.
std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t byteCount);

// Encodes without a terminator.
std::vector<std::uint8_t> WideToUtf16Le(std::wstring_view text);

}  // namespace sys
