#include "common/labnotebook.h"

#include "common/madeatfirstuse.h"

namespace {
MadeAtFirstUse<ILabNotebook> g_labNotebook;
}

ILabNotebook *LabNotebook()
{
    return g_labNotebook.Get();
}

bool LabNotebookAvailable()
{
    return g_labNotebook.Available();
}

void SetLabNotebook(ILabNotebook *notebook)
{
    g_labNotebook.Set(notebook);
}

void SetLabNotebookMaker(std::function<ILabNotebook *()> maker)
{
    g_labNotebook.SetMaker(std::move(maker));
}

void WithdrawLabNotebook(ILabNotebook *notebook)
{
    g_labNotebook.Withdraw(notebook);
}
