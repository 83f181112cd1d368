#include "common/iprogress.h"

namespace {
IProgress *g_progressForm = nullptr;
}

IProgress *ProgressForm()
{
    return g_progressForm;
}

void SetProgressForm(IProgress *form)
{
    g_progressForm = form;
}

bool ProgressCancelled()
{
    return g_progressForm && g_progressForm->Cancelled();
}

void ProgressCount(int count)
{
    if (g_progressForm)
        g_progressForm->SetCurrentCount(count);
}
