#pragma once
// The canonical property names under which the desktop-search index keeps
// the settings of QYF data files: entry i belongs to display name i of
// QYFIPropDisplayNames. Each is "Tavrin.Orlix." and the display name with its
// words capitalised and its blanks, punctuation and units dropped; channel
// numbers count from 1; "Analog/Digital Stimulation" reads "ADStim" and
// "Fast Stack" reads "FS".

#include "propertyhandler/qyfiprops.h"

#include <array>
#include <string_view>

extern const std::array<std::u16string_view, QYFIPropCount> QYFIPropNames;
