/*
 * Keeps the breakpoints as a vector of (section, line, enabled) entries, found by linear search
 * and toggled by SetResetBreakpoint. Accessors check the index and answer false or -1 outside the
 * list. Combined-line positions come from the script model's recorded line maps.
 */
#include "scripting/tbreakpoints.h"

#include "scripting/tscriptmodel.h"

bool TBreakpoints::GetBkEnabled(int index) const
{
    return valid(index) && m_items[index].Enabled;
}

int TBreakpoints::GetBkptLineIndex(int index) const
{
    return valid(index) ? m_items[index].LineIndex : -1;
}

int TBreakpoints::GetBkptScripletIndex(int index) const
{
    return valid(index) ? m_items[index].ScripletIndex : -1;
}

void TBreakpoints::SetBkptEnabled(int index, bool value)
{
    if (valid(index))
        m_items[index].Enabled = value;
}

int TBreakpoints::GetBkPtListIndex(int scripletIndex, int lineIndex) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[i].ScripletIndex == scripletIndex && m_items[i].LineIndex == lineIndex)
            return i;
    }
    return -1;
}

bool TBreakpoints::IsLineBreakPoint(int scripletIndex, int lineIndex) const
{
    return GetBkPtListIndex(scripletIndex, lineIndex) >= 0;
}

void TBreakpoints::SetResetBreakpoint(int scripletIndex, int lineIndex)
{
    const int index = GetBkPtListIndex(scripletIndex, lineIndex);
    // A second toggle on the same line removes the entry and shifts later indices down by one;
    // otherwise an enabled entry is appended, which keeps at most one per (section, line).
    if (index >= 0)
        m_items.erase(m_items.begin() + index);
    else
        m_items.push_back({true, lineIndex, scripletIndex});
}

int TBreakpoints::GetCombinedLine(int index, const TScriptModel &script) const
{
    return valid(index) ? script.ScripletLineToCombined(m_items[index].ScripletIndex,
                                                        m_items[index].LineIndex)
                        : -1;
}

std::vector<unsigned> TBreakpoints::EnabledCombinedLines(const TScriptModel &script) const
{
    std::vector<unsigned> lines;
    for (int i = 0; i < Count(); ++i) {
        const int line = GetCombinedLine(i, script);
        // Disabled entries are dropped, and so are lines the section no longer has, which map to
        // -1.
        if (m_items[i].Enabled && line >= 0)
            lines.push_back(unsigned(line));
    }
    return lines;
}
