#include "common/iprogress.h"

#include "common/madeatfirstuse.h"

namespace {
MadeAtFirstUse<IProgress> g_progressForm;
}

IProgress *ProgressForm()
{
    return g_progressForm.Get();
}

void SetProgressForm(IProgress *form)
{
    g_progressForm.Set(form);
}

void SetProgressFormMaker(std::function<IProgress *()> maker)
{
    g_progressForm.SetMaker(std::move(maker));
}

IProgress *ProgressFormMade()
{
    return g_progressForm.Made();
}

bool ProgressCancelled()
{
    const IProgress *form = ProgressFormMade();
    return form && form->Cancelled();
}

void ProgressCount(int count)
{
    if (IProgress *form = ProgressFormMade())
        form->SetCurrentCount(count);
}
