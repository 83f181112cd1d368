#pragma once
// What the main window asks of a program window (viewer, oscilloscope, video,
// ROI plot, FRET, notebook, script window, file manager) to enable and run
// its File menu: the document it shows and which File commands apply to it.
// A window class implements it beside QWidget; the main window finds it on the
// activated window and never needs the concrete class. Only the window's own
// answers live here, so this header carries no widget type.

class TJovFile;

class IOrlixWindow
{
public:
    virtual ~IOrlixWindow() = default;

    // The document the window shows; null when it shows none.
    virtual TJovFile *Document() const { return nullptr; }
    // File > New > Workspace applies to it (a viewer).
    virtual bool OffersNewWorkspace() const { return false; }
    // File > Save As > Data File applies: its document is a workspace that
    // this kind of window saves (a viewer).
    virtual bool CanSaveAsDataFile() const { return false; }
    // File > New, Open, Save and Save As > Script apply (the script window).
    virtual bool EditsScripts() const { return false; }
    // File > Print applies, and Print does the window's printing.
    virtual bool CanPrint() const { return false; }
    virtual void Print() {}
    // File > Close may close it; the file manager lives as long as the program.
    virtual bool ClosableFromMainWindow() const { return true; }
};
