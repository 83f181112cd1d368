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
