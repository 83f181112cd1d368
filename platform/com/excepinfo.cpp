#include "platform/com/excepinfo.h"

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

namespace orlix::com {

void clearExcepInfo(EXCEPINFO &info)
{
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

void copyExcepInfo(const EXCEPINFO &from, EXCEPINFO &to)
{
    // All three copies first: a failing one leaves `to` untouched.
    BStr source = BStr::copyOf(from.bstrSource);
    BStr description = BStr::copyOf(from.bstrDescription);
    BStr helpFile = BStr::copyOf(from.bstrHelpFile);
    to = from;
    to.bstrSource = source.detach();
    to.bstrDescription = description.detach();
    to.bstrHelpFile = helpFile.detach();
}

void fillExcepInfo(EXCEPINFO &info, HRESULT hr)
{
    info = EXCEPINFO{};
    info.scode = hr;
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, error.put()) != S_OK)
        return;
    error->GetSource(&info.bstrSource);
    error->GetDescription(&info.bstrDescription);
    error->GetHelpFile(&info.bstrHelpFile);
    error->GetHelpContext(&info.dwHelpContext);
}

} // namespace orlix::com
