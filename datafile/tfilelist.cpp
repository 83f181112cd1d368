/*
 * Keeps the open documents as entries of display text, canonical path (data files only) and an
 * owning TJovFilePtr. Open reports duplicates and errors to the user, while OpenDocument tests a
 * file with IsJovFile, makes the document and appends it. New workspaces are named by
 * NewWorkspaceName. Documents leave the list through CloseFile, OnWndClose or NotifyFileClosing.
 * The last two hand the pointer to the caller, whose release destroys the document unless a
 * TDocumentBusy guard still holds it.
 */
#include "datafile/tfilelist.h"

#include "common/u16text.h"

#include "common/orlixu.h"
#include "datafile/ifilelistprompts.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tjovfile.h"
#include "platform/com/comerror.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

} // namespace

TFileList::TFileList(IJovFileWindowFactory &ui, IFileListPrompts &prompts)
    : m_ui(ui), m_prompts(prompts)
{
}

TFileList::~TFileList() = default;

QString TFileList::Strings(int fIndex) const
{
    return fIndex >= 0 && fIndex < Count() ? m_entries[std::size_t(fIndex)].text : QString();
}

TJovFile *TFileList::JovFiles(int fIndex) const
{
    return fIndex >= 0 && fIndex < Count() ? m_entries[std::size_t(fIndex)].document.get()
                                           : nullptr;
}

int TFileList::IndexOfFile(const TJovFile *jovFile) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_entries[std::size_t(i)].document.get() == jovFile)
            return i;
    return -1;
}

int TFileList::IndexOf(const QString &sFilename) const
{
    const QString key = orlix::canonicalPath(sFilename);
    for (int i = 0; i < Count(); ++i) {
        const Entry &e = m_entries[std::size_t(i)];
        // A workspace entry has no canonical path, so its name must equal sFilename exactly. A
        // data file entry is matched by the canonical form of sFilename.
        if (e.canonicalPath.isEmpty() ? e.text == sFilename : e.canonicalPath == key)
            return i;
    }
    return -1;
}

TJovFile *TFileList::Append(const QString &text, std::unique_ptr<TJovFile> document)
{
    // The raw pointer is taken before the move into the entry; document must not be null, since it
    // is dereferenced here.
    TJovFile *doc = document.get();
    m_entries.push_back({text, doc->IsWorkspace() ? QString() : orlix::canonicalPath(text),
                         MakeJovFilePtr(std::move(document))});
    return doc;
}

bool TFileList::Open(const QString &sFilename)
{
    // Tested here as well as in OpenDocument, so a duplicate is reported in an information box
    // rather than an error box.
    if (IndexOf(sFilename) >= 0) {
        m_prompts.ShowInformationBox(
            QStringLiteral("File %1 is already opened in Orlix.").arg(sFilename));
        return false;
    }
    TFileErr err = feOK;
    try {
        err = OpenDocument(sFilename);
    } catch (const std::exception &) {
        // A storage failure while the file is tested or read ends the open quietly.
        return false;
    }
    if (err != feOK) {
        m_prompts.ShowErrorBox(FileErrToStr(err));
        return false;
    }
    // Only a successful open moves the data directory to the file's folder, kept with a trailing
    // slash.
    Orlixu::SetDataDirectory(QFileInfo(sFilename).absolutePath() + QLatin1Char('/'));
    return true;
}

TFileErr TFileList::IsJovFile(const QString &sFilename)
{
    if (!QYFHasDataFileClass(sFilename))
        return feNotAJovFile;
    std::shared_ptr<IStorage> root;
    bool readOnly = false;
    const HRESULT hr = QYFOpenFile(sFilename, root, readOnly);
    // A file that another program holds open is busy, not damaged.
    if (hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION)
        return feShareViolation;
    // Any other failure is reported by the open that follows.
    if (FAILED(hr))
        return feOK;
    std::unique_ptr<orlix::PropertyStorage> set;
    if (FAILED(QYFOpenPropertySet(root, set)))
        return feFileDamaged;
    TQYFProperties props;
    orlix::com::throwIfFailed(props.ReadProperties(*set));
    // A readable property set whose frame width is zero or less counts as damaged.
    return props.fFrameWidth > 0 ? feOK : feFileDamaged;
}

TFileErr TFileList::OpenDocument(const QString &sFilename)
{
    const TFileErr err = IsJovFile(sFilename);
    if (err != feOK)
        return err;
    if (IndexOf(sFilename) >= 0)
        return feFileAlreadyOpen;
    std::unique_ptr<TJovFile> doc = TJovFile::CreateFromFile(sFilename, m_ui);
    // A document that failed to open is destroyed by its unique_ptr here and never listed.
    if (!doc->OpenedOK())
        return feFileDamaged;
    Append(sFilename, std::move(doc));
    return feOK;
}

QString TFileList::NewWorkspaceName() const
{
    // This always ends: n entries take at most n numbers, so one of 1 to Count()+1 is free. For
    // example, entries "Workspace 1" and "workspace 3" give "Workspace 2".
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Workspace %1").arg(n);
        const bool taken = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
            return e.text.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return name;
    }
}

TJovFile *TFileList::NewFile(const TJovFile &templateFile, int templateChIndex)
{
    const QString name = NewWorkspaceName();
    std::unique_ptr<TJovFile> doc =
        TJovFile::CreateFromTemplate(name, templateFile, templateChIndex, m_ui);
    // A failed workspace is destroyed here and takes no name, so the next one reuses it.
    return doc->OpenedOK() ? Append(name, std::move(doc)) : nullptr;
}

TJovFile *TFileList::CreateWorkspace(std::int32_t frameWidth, std::int32_t frameHeight)
{
    const QString name = NewWorkspaceName();
    std::unique_ptr<TJovFile> doc = TJovFile::CreateWorkspace(frameWidth, frameHeight, name, m_ui);
    return doc->OpenedOK() ? Append(name, std::move(doc)) : nullptr;
}

void TFileList::CloseFile(TJovFile *jovFile)
{
    if (!jovFile)
        return;
    const int i = IndexOfFile(jovFile);
    // The entry leaves the list before CloseAll runs. owned then destroys or releases the document
    // only when this method returns. An unlisted document is closed but not destroyed.
    TJovFilePtr owned;
    if (i >= 0) {
        owned = std::move(m_entries[std::size_t(i)].document);
        m_entries.erase(m_entries.begin() + i);
    }
    jovFile->CloseAll();
}

TJovFilePtr TFileList::OnWndClose(IJovFileWindow *wndPointer)
{
    // The window's own document is the one whose window count drops. A
    // document without windows answers true to every notice, so an answer
    // alone cannot tell whose window closed.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        TJovFile *doc = m_entries[i].document.get();
        const std::int32_t before = doc->RefCount();
        const bool lastWindow = doc->OnWndClose(wndPointer);
        // An unchanged window count means the window was not this document's, even if it answered
        // true.
        if (doc->RefCount() == before)
            continue;
        // The owner still has windows, so it stays listed and the search ends.
        if (!lastWindow)
            return nullptr;
        // Ownership moves out before the erase, so the returned pointer keeps the document alive
        // for the caller.
        TJovFilePtr owned = std::move(m_entries[i].document);
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
        return owned;
    }
    return nullptr;
}

TJovFilePtr TFileList::NotifyFileClosing(TJovFile *Sender)
{
    const int i = IndexOfFile(Sender);
    // While the program terminates, the entry stays and goes with the list.
    if (m_ui.AppTerminates() || i < 0)
        return nullptr;
    TJovFilePtr doc = std::move(m_entries[std::size_t(i)].document);
    m_entries.erase(m_entries.begin() + i);
    return doc;
}

bool TFileList::SaveFileAs(TJovFile *jovFile, const QString &newName)
{
    const int i = IndexOfFile(jovFile);
    if (i < 0 || !jovFile->IsWorkspace())
        return false;
    Entry &e = m_entries[std::size_t(i)];
    const TFileErr err = jovFile->SaveAs(newName);
    if (err != feOK) {
        m_prompts.ShowErrorBox(QStringLiteral("Cannot save ") + e.text + QStringLiteral(" as\r\n") +
                               newName + QStringLiteral("\r\n") + FileErrToStr(err));
        return false;
    }
    // The entry is renamed only after a successful save. It now has a canonical path, so IndexOf
    // matches it as a data file.
    e.text = newName;
    e.canonicalPath = orlix::canonicalPath(newName);
    return true;
}

int TFileList::WorkspaceCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &e) { return e.document->IsWorkspace(); }));
}

std::vector<TJovFile *> TFileList::Workspaces() const
{
    std::vector<TJovFile *> out;
    for (const Entry &e : m_entries)
        if (e.document->IsWorkspace())
            out.push_back(e.document.get());
    return out;
}
