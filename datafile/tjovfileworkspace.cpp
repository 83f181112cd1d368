// TJovFile: a workspace's frames and saving a workspace as a data file.

#include "datafile/tjovfile.h"

#include "datafile/ijovfilewindow.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace {

// The temporary file goes unless it has been moved into place.
class TempFile
{
public:
    ~TempFile()
    {
        if (!path.isEmpty()) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(path.toStdString()), ec);
        }
    }
    QString path;
};

// Writes all of bytes at the stream's position; a short write is a failure.
HRESULT writeAll(IStream &stream, const QYFBytes &bytes)
{
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(bytes.data(), std::uint32_t(bytes.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

TFileErr renameErrToFileErr(const std::error_code &ec)
{
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::is_a_directory || ec == std::errc::read_only_file_system)
        return feAccessDenied;
    if (ec == std::errc::no_space_on_device)
        return feDiskFull;
    if (ec == std::errc::no_such_file_or_directory)
        return fePathNotFound;
    if (ec == std::errc::filename_too_long)
        return feInvalidName;
    return feUnknownError;
}

} // namespace

TFileErr TJovFile::WriteDataFile(const QString &path, std::shared_ptr<IStorage> &root,
                                 std::unique_ptr<orlix::PropertyStorage> &set,
                                 TQYFProperties &props) const
{
    // A new file, never an existing one: STGM_CREATE is left out.
    HRESULT hr =
        NewCreateStorage(path.toStdU16String(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root);
    if (FAILED(hr))
        return StgErrToFileErr(hr);
    hr = QYFCreatePropertySet(root, set);
    if (SUCCEEDED(hr))
        hr = root->SetClass(CLSID_QYFDataFile);
    if (SUCCEEDED(hr) && frameCommentList)
        hr = frameCommentList->SaveComments(*root);
    if (SUCCEEDED(hr)) {
        props.fAuthor = UserName();
        props.fFrameCount = std::int32_t(frameGroupList.size());
        hr = props.WriteProperties(*set, UserName());
    }
    // One image stream per enabled channel: its frames in order, width x
    // height little-endian samples each, no header.
    for (int c = 0; c < ScanningChCount && SUCCEEDED(hr); ++c) {
        if (!props.fScanningChsEnabled[c])
            continue;
        std::shared_ptr<IStream> stream;
        hr = QYFCreateStream(*root, QYFImagingStreamName(c), stream);
        const std::size_t frameSize = std::size_t(std::max(props.fFrameSize, 0));
        for (std::size_t f = 0; f < frameGroupList.size() && SUCCEEDED(hr); ++f) {
            const TImagingFrame *frame = frameGroupList[f]->channels[std::size_t(c)].get();
            TDataArray samples = frame ? frame->data : TDataArray();
            samples.resize(frameSize);
            hr = writeAll(*stream, QYFEncodeSamples(samples));
        }
        if (SUCCEEDED(hr))
            hr = stream->Commit(STGC_DEFAULT);
    }
    if (SUCCEEDED(hr))
        hr = root->Commit(STGC_DEFAULT);
    return StgErrToFileErr(hr);
}

TFileErr TJovFile::SaveAs(const QString &sFilename)
{
    // Only a workspace with frames becomes a data file: a data file without
    // frames could not be shown as one.
    if (!fbIsWorkspace || frameGroupList.empty())
        return feInvalidInput;
    if (sFilename.isEmpty())
        return feInvalidName;
    const QFileInfo target(sFilename);

    // The target is held exclusively until it has been replaced: a document
    // that reads it (here or in another program) makes the save fail instead
    // of losing its file.
    std::shared_ptr<IStorage> targetLock;
    if (target.exists()) {
        const HRESULT hr = NewOpenStorage(sFilename.toStdU16String(),
                                          STGM_READ | STGM_SHARE_EXCLUSIVE, targetLock);
        if (hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION)
            return feShareViolation;
    }

    TempFile temp;
    std::shared_ptr<IStorage> root;
    std::unique_ptr<orlix::PropertyStorage> set;
    TQYFProperties props = fProps;
    TFileErr err = feUnknownError;
    // In the target's folder, so that the finished file is renamed, not copied.
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp.path = target.absolutePath() +
                    QStringLiteral("/.orlix-%1.tmp")
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (QFileInfo::exists(temp.path))
            continue;
        err = WriteDataFile(temp.path, root, set, props);
        break;
    }
    if (err != feOK) {
        // Close the file before the temporary file is removed.
        set.reset();
        root.reset();
        return err;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp.path.toStdString()),
                            std::filesystem::path(sFilename.toStdString()), ec);
    if (ec) {
        set.reset();
        root.reset();
        return renameErrToFileErr(ec);
    }
    temp.path.clear();
    targetLock.reset();

    // The document goes on as the data file it was saved as.
    ReleaseStreams();
    episodeStorage.reset();
    rootStorage = std::move(root);
    propertyStorage = std::move(set);
    fProps = props;
    fFilename = sFilename;
    fbIsWorkspace = false;
    bReadOnly = false;
    bDirty = false;
    fOpenMode = QYF_OPEN_READWRITE;
    OpenDataStreams();
    fImagingFrameGroup = std::move(frameGroupList.front());
    frameGroupList.clear();
    fActiveFrameIndex = -1;
    SetActiveFrameIndex(0);

    const QString name = target.fileName();
    for (std::size_t i = 0; i < viewerList.size(); ++i)
        viewerList[i]->SetCaption(name + QStringLiteral(" - Viewer ") + QString::number(i + 1));
    return feOK;
}
