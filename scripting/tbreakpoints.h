#pragma once
// The script window's breakpoints: at most one per (section, line), each
// enabled or not, in the order they were set. A plain list: the debugger's
// menu and dialog change it, the engine gets its enabled lines through the
// script's line maps.

#include <vector>

class TScriptModel;

struct TBreakpointItem
{
    bool Enabled = true;
    int LineIndex = 0;     // line within the section, from 0
    int ScripletIndex = 0; // section, 0 to 16
};

class TBreakpoints
{
public:
    int Count() const { return int(m_items.size()); }
    // False, or -1, for an index not below the count.
    bool GetBkEnabled(int index) const;
    int GetBkptLineIndex(int index) const;
    int GetBkptScripletIndex(int index) const;
    void SetBkptEnabled(int index, bool value);
    // -1 when there is none.
    int GetBkPtListIndex(int scripletIndex, int lineIndex) const;
    bool IsLineBreakPoint(int scripletIndex, int lineIndex) const;
    // Appends an enabled breakpoint when there is none on the line, else removes it.
    void SetResetBreakpoint(int scripletIndex, int lineIndex);
    // The list has any breakpoint.
    bool GetEnabled() const { return !m_items.empty(); }
    void Clear() { m_items.clear(); }
    // The combined line (from 0) of a breakpoint by the script's line maps
    // as its last combined text recorded them; -1 for a line the section
    // does not have.
    int GetCombinedLine(int index, const TScriptModel &script) const;
    // The combined lines of the enabled breakpoints, in list order.
    std::vector<unsigned> EnabledCombinedLines(const TScriptModel &script) const;

private:
    bool valid(int index) const { return index >= 0 && index < Count(); }
    std::vector<TBreakpointItem> m_items;
};
