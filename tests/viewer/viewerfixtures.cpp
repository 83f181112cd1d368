/*
 * Writes QYF data files for the viewer tests from a ViewerFile description and stands in for the
 * file manager's handling of closed windows. viewerProperties turns the description into a
 * property set. writeViewerFile creates the root storage and writes those properties. It then
 * writes the imaging and video streams, either into the root or into one sub-storage per episode,
 * then the photostimulation points and the analog and video streams, and commits the root last.
 * CloseReceiver is the receiver of WM_CLOSEORLIXWINDOW for its lifetime; each message hands the
 * closed window to its documents until one claims it.
 */
#include "viewerfixtures.h"

#include "common/orlixmessages.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "platform/storage/propertysetstorage.h"

namespace orlix::test {

TQYFProperties viewerProperties(const ViewerFile &spec)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = spec.width;
    p.fFrameHeight = spec.height;
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fFrameDuration = 0.05;
    p.fScanningChsEnabled = spec.enabled;
    p.fScanningChsName = {"Red", "Green", "Blue", "White"};
    const TColor tops[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    // All four channels get the same custom table, enabled or not; only the top colour from tops
    // differs.
    for (int c = 0; c < 4; ++c) {
        p.fScanningChsInputRange[c] = 10;
        p.fLUTColorSchemes[c] = CS_CUSTOMLUT;
        p.fLUTBaseColors[c] = tops[c];
        p.fLUTMinPixelValues[c] = 0;
        p.fLUTMaxPixelValues[c] = 100;
        p.fLUTMinPixelColors[c] = 0;
        p.fLUTMaxPixelColors[c] = tops[c];
        p.fLUTCursorColors[c] = 0x00FFFF;
        p.fLUTGammas[c] = 1;
    }
    if (spec.analogAndVideo) {
        p.fAnalogChsEnabled[0] = true;
        p.fAnalogChsInputRange[0] = 10;
        p.fAnalogChFrequency = 1000;
        p.fStreamingVideoEnabled = true;
        p.fStreamingVideoWidth = 2;
        p.fStreamingVideoHeight = 2;
        p.fStreamingVideoRate = 30;
    }
    // This runs after the analogAndVideo block, so a video of the description's own replaces the 2
    // x 2 video set there.
    if (spec.videoFrames > 0) {
        p.fStreamingVideoEnabled = true;
        p.fStreamingVideoWidth = spec.videoWidth;
        p.fStreamingVideoHeight = spec.videoHeight;
        p.fStreamingVideoRate = spec.videoRate;
    }
    if (spec.episodes > 0) {
        p.fImagingTriggerMode = ITM_TTL_EDGE_RETRIG;
        p.fEpisodeCount = spec.episodes;
    }
    if (!spec.photostim.empty()) {
        p.fPhotostimEnabled = true;
    }
    // adjust runs last, so it can override any value set above.
    if (spec.adjust)
        spec.adjust(p);
    return p;
}

bool writeViewerFile(const QString &path, const ViewerFile &spec)
{
    std::shared_ptr<IStorage> root;
    if (QYFCreateFile(path, root) != S_OK)
        return false;
    std::unique_ptr<orlix::PropertyStorage> set;
    if (QYFCreatePropertySet(root, set) != S_OK ||
        viewerProperties(spec).WriteProperties(*set, "tester") != S_OK)
        return false;
    if (spec.episodes > 0) {
        // The writer stores files without episodes; acquisitions write this.
        const orlix::PropSpec names[] = {orlix::PropSpec::byName(u"Episode Count")};
        const orlix::PropVariant values[] = {orlix::PropVariant::i4(spec.episodes)};
        if (set->WriteMultiple(names, values, 2) != S_OK || set->Commit(STGC_DEFAULT) != S_OK)
            return false;
    }
    const auto writeStreams = [&](IStorage &storage, int e) {
        for (int c = 0; c < 4; ++c) {
            if (!spec.enabled[c])
                continue;
            // Samples run frame by frame, then row by row: in the default 8 x 4 frame, sample
            // (f=1, x=3, y=2) lands at (1*4+2)*8+3 = 51 of the channel's 64.
            std::vector<std::int16_t> s;
            for (int f = 0; f < spec.frames; ++f)
                for (int y = 0; y < spec.height; ++y)
                    for (int x = 0; x < spec.width; ++x)
                        s.push_back(spec.sample(c, f, x, y));
            if (QYFWriteStream(storage, QYFImagingStreamName(c), QYFEncodeSamples(s)) != S_OK)
                return false;
        }
        if (spec.videoFrames > 0) {
            QYFBytes video;
            // Episode e gets videoFrames + e frames, so the episodes differ in length; e is the
            // zero-based episode index that videoByte also receives.
            for (int f = 0; f < spec.videoFrames + e; ++f)
                for (int y = 0; y < spec.videoHeight; ++y)
                    for (int x = 0; x < spec.videoWidth; ++x)
                        video.push_back(spec.videoByte(e, f, x, y));
            if (QYFWriteStream(storage, QYFVideoStreamName, video) != S_OK)
                return false;
        }
        return true;
    };
    // Without episodes, the streams sit in the root storage itself.
    if (spec.episodes == 0 && !writeStreams(*root, 0))
        return false;
    for (int k = 0; k < spec.episodes; ++k) {
        std::shared_ptr<IStorage> episode;
        // Storage names count episodes from 1 while writeStreams gets k from 0; the first failing
        // step (create, streams or commit) ends the write with false.
        if (root->CreateStorage(QYFEpisodeStorageName(k + 1).toStdU16String(), QYF_CREATE,
                                episode) != S_OK ||
            !writeStreams(*episode, k) || episode->Commit(STGC_DEFAULT) != S_OK)
            return false;
    }
    if (!spec.photostim.empty() &&
        QYFWriteStream(*root, QYFPhotostimPointsStreamName, QYFEncodePoints(spec.photostim)) != S_OK)
        return false;
    if (spec.analogAndVideo) {
        // The analog stream is the encoded default calibration followed by 100 samples of 7; the
        // video stream is 4 * 40 bytes of 9, which is 40 frames of the 2 x 2 video.
        QYFBytes analog = TAnalogCalibration().Encode();
        const QYFBytes samples = QYFEncodeSamples(std::vector<std::int16_t>(100, 7));
        analog.insert(analog.end(), samples.begin(), samples.end());
        if (QYFWriteStream(*root, QYFAnalogStreamName, analog) != S_OK ||
            QYFWriteStream(*root, QYFVideoStreamName, QYFBytes(4 * 40, 9)) != S_OK)
            return false;
    }
    // The root is committed only after every stream and episode storage is written, and that
    // commit decides the result.
    return root->Commit(STGC_DEFAULT) == S_OK;
}

CloseReceiver::CloseReceiver()
{
    // From here on this object receives the close messages.
    SetOrlixMessageReceiver(WM_CLOSEORLIXWINDOW, this);
}

CloseReceiver::~CloseReceiver()
{
    // Deregisters so that no close message is delivered to the destroyed receiver.
    SetOrlixMessageReceiver(WM_CLOSEORLIXWINDOW, nullptr);
}

bool CloseReceiver::event(QEvent *e)
{
    // Events other than the close message keep QObject's handling.
    if (OrlixMessageEvent::messageOf(e) != WM_CLOSEORLIXWINDOW)
        return QObject::event(e);
    ++received;
    const WindowEntry entry = TakeWindow(static_cast<OrlixMessageEvent *>(e)->lParam());
    auto *key = reinterpret_cast<IJovFileWindow *>(entry.listKey); // compared only
    // The first document whose OnWndClose accepts the key is removed, which drops the pointer held
    // here; the break ends the loop before the erased iterator is advanced.
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if ((*it)->OnWndClose(key)) {
            documents.erase(it);
            break;
        }
    // The message counts as handled even when no document listed the window.
    return true;
}

} // namespace orlix::test
