/*
 * Implements the error report an engine hands to OnScriptError: the constructor snapshots the
 * exception info and the position, the destructor frees the copied strings, and the three getters
 * hand the stored values to the caller.
 */
#include "platform/script/scripterror.h"

#include "platform/com/bstr.h"
#include "platform/com/excepinfo.h"

#include <utility>

namespace orlix::script {

ScriptErrorReport::ScriptErrorReport(const EXCEPINFO &info, DWORD context, ULONG line, LONG column,
                                     std::optional<std::u16string> lineText)
    : m_context(context), m_line(line), m_column(column), m_lineText(std::move(lineText))
{
    com::copyExcepInfo(info, m_info);
}

ScriptErrorReport::~ScriptErrorReport()
{
    com::clearExcepInfo(m_info);
}

HRESULT ScriptErrorReport::GetExceptionInfo(EXCEPINFO *info)
{
    if (!info)
        return E_POINTER;
    com::copyExcepInfo(m_info, *info);
    return S_OK;
}

// Every out-pointer here is optional and a null one is skipped, unlike the other two getters,
// which answer E_POINTER.
HRESULT ScriptErrorReport::GetSourcePosition(DWORD *context, ULONG *line, LONG *column)
{
    if (context)
        *context = m_context;
    if (line)
        *line = m_line;
    if (column)
        *column = m_column;
    return S_OK;
}

HRESULT ScriptErrorReport::GetSourceLineText(BSTR *text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // With no stored line text the caller gets E_FAIL and a null string, as the interface requires
    // when the line is unknown.
    if (!m_lineText)
        return E_FAIL;
    *text = com::BStr(*m_lineText).detach();
    return S_OK;
}

} // namespace orlix::script
