// TJovFile: a workspace's frames and saving a workspace as a data file.

#include "datafile/tjovfile.h"

#include "datafile/ijovfilewindow.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfileclone.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/replacefile.h"

#include <QFileInfo>

TFileErr TJovFile::WriteDataFile(IStorage &root, orlix::PropertyStorage &set,
                                 TQYFProperties &props) const
{
    HRESULT hr = S_OK;
    if (frameCommentList)
        hr = frameCommentList->SaveComments(root);
    if (SUCCEEDED(hr)) {
        props.fAuthor = UserName();
        props.fFrameCount = std::int32_t(frameGroupList.size());
        hr = props.WriteProperties(set, UserName());
    }
    // One image stream per enabled channel: its frames in order, width x
    // height little-endian samples each, no header.
    for (int c = 0; c < ScanningChCount && SUCCEEDED(hr); ++c) {
        if (!props.fScanningChsEnabled[c])
            continue;
        std::shared_ptr<IStream> stream;
        hr = QYFCreateStream(root, QYFImagingStreamName(c), stream);
        const std::size_t frameSize = std::size_t(std::max(props.fFrameSize, 0));
        for (std::size_t f = 0; f < frameGroupList.size() && SUCCEEDED(hr); ++f) {
            const TImagingFrame *frame = frameGroupList[f]->channels[std::size_t(c)].get();
            TDataArray samples = frame ? frame->data : TDataArray();
            samples.resize(frameSize);
            const QYFBytes bytes = QYFEncodeSamples(samples);
            hr = QYFWriteAll(*stream, bytes.data(), bytes.size());
        }
        if (SUCCEEDED(hr))
            hr = stream->Commit(STGC_DEFAULT);
    }
    if (SUCCEEDED(hr))
        hr = root.Commit(STGC_DEFAULT);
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
    const HRESULT hr = BeginDataFile(out, sFilename, root, set);
    TFileErr err = StgErrToFileErr(hr);
    if (err == feOK)
        err = WriteDataFile(*root, *set, props);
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
