// TJovFile: a workspace's frames and saving a workspace as a data file.

#include "datafile/tjovfile.h"

#include "datafile/ijovfilewindow.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/replacefile.h"

#include <QFileInfo>

namespace {

// Writes all of bytes at the stream's position; a short write is a failure.
HRESULT writeAll(IStream &stream, const QYFBytes &bytes)
{
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(bytes.data(), std::uint32_t(bytes.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

} // namespace

TFileErr TJovFile::WriteDataFile(const std::shared_ptr<IStorage> &root,
                                 std::unique_ptr<orlix::PropertyStorage> &set,
                                 TQYFProperties &props) const
{
    HRESULT hr = QYFCreatePropertySet(root, set);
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

    // The file replaces its target only when complete; the target is held until then, and a
    // document that reads it (here or in another program) makes the save fail instead of
    // losing its file. Nothing is left behind in the folder when the save fails.
    orlix::storage::ReplaceFileWriter out;
    std::shared_ptr<IStorage> root;
    std::unique_ptr<orlix::PropertyStorage> set;
    TQYFProperties props = fProps;
    HRESULT hr = out.begin(sFilename.toStdU16String());
    if (SUCCEEDED(hr))
        hr = out.createStorage(root);
    if (FAILED(hr))
        return StgErrToFileErr(hr);
    TFileErr err = WriteDataFile(root, set, props);
    if (err == feOK)
        err = StgErrToFileErr(out.commit());
    if (err != feOK) {
        // Close the file before the temporary file is removed.
        set.reset();
        root.reset();
        return err;
    }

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
