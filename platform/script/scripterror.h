#pragma once
// The error object an engine hands to its site's OnScriptError: the error's
// exception info and where in the script it stood.

#include "platform/com/comobject.h"
#include "platform/script/activscp.h"

#include <optional>
#include <string>

namespace orlix::script {

class ScriptErrorReport final : public com::ComObject<ScriptErrorReport, IActiveScriptError>
{
public:
    // Keeps its own copy of info's strings. Without lineText, GetSourceLineText
    // fails (E_FAIL).
    ScriptErrorReport(const EXCEPINFO &info, DWORD context, ULONG line, LONG column,
                      std::optional<std::u16string> lineText);
    ~ScriptErrorReport() override;

    // Each call hands out a fresh copy of the strings.
    HRESULT GetExceptionInfo(EXCEPINFO *info) override;
    HRESULT GetSourcePosition(DWORD *context, ULONG *line, LONG *column) override;
    HRESULT GetSourceLineText(BSTR *text) override;

private:
    EXCEPINFO m_info{};
    DWORD m_context;
    ULONG m_line;
    LONG m_column;
    std::optional<std::u16string> m_lineText;
};

} // namespace orlix::script
