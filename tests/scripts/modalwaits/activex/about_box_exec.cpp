// A companion's box run in a loop of its own.
HRESULT TQELX::AboutBox()
{
    TQELXAboutBox box(FButtonControl);
    box.exec();
    return S_OK;
}
