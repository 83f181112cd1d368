#pragma once
// The language's one case mapping and text order: UCase, LCase, every search
// and comparison by text (vbTextCompare), and the date parser's names. They
// follow Unicode's tables, the same in every process whatever its C locale.

#include <string>
#include <string_view>

namespace orlix::vbscript {

std::u16string upperCase(std::u16string_view s);
std::u16string lowerCase(std::u16string_view s);
// The case-folded text, as long as s, so that a position found in it is the
// same position in s.
std::u16string foldedCase(std::u16string_view s);
// vbTextCompare's order of two texts: -1, 0 or 1.
int compareText(std::u16string_view a, std::u16string_view b);

} // namespace orlix::vbscript
