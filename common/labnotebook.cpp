#include "common/labnotebook.h"

namespace {
ILabNotebook *g_labNotebook = nullptr;
}

ILabNotebook *LabNotebook()
{
    return g_labNotebook;
}

void SetLabNotebook(ILabNotebook *notebook)
{
    g_labNotebook = notebook;
}

void WithdrawLabNotebook(ILabNotebook *notebook)
{
    if (g_labNotebook == notebook)
        g_labNotebook = nullptr;
}
