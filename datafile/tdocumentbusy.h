#pragma once
// Keeps a document alive while a loop that pumps the message queue works on
// it. A window's loop (playback, an export, a filter over frames) takes a
// TDocumentBusy on its document before its first pump. Whatever closes the
// document meanwhile (its last window, Close File, the program's exit) takes
// it off the open-documents list at once, but the document is destroyed only
// when the last guard on it goes. Every owner of a document holds it as a
// TJovFilePtr, whose deleter keeps this rule.
//
// After each pump the loop tests its window's closing flag before it touches
// the document again; the guard only keeps the memory valid for that test.

#include <memory>

class TJovFile;

class TDocumentBusy
{
public:
    // Raises the document's busy count; a null document holds nothing.
    explicit TDocumentBusy(TJovFile *document);
    // Lowers the count; the last guard of a document already let go destroys it.
    ~TDocumentBusy();
    TDocumentBusy(TDocumentBusy &&other) noexcept;
    TDocumentBusy &operator=(TDocumentBusy &&other) noexcept;
    TDocumentBusy(const TDocumentBusy &) = delete;
    TDocumentBusy &operator=(const TDocumentBusy &) = delete;

    TJovFile *Document() const { return m_document; }
    // True once the document's owner has let it go (it still stands while guarded).
    bool Released() const;

    // The number of guards on a document.
    static int Count(const TJovFile &document);

private:
    void Drop();
    TJovFile *m_document = nullptr;
};

// Destroys a document at once when no guard holds it, else when the last goes.
struct TJovFileDeleter
{
    void operator()(TJovFile *document) const;
};

using TJovFilePtr = std::unique_ptr<TJovFile, TJovFileDeleter>;

// Takes a freshly made document into a TJovFilePtr.
TJovFilePtr MakeJovFilePtr(std::unique_ptr<TJovFile> document);
