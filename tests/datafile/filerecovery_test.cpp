#include "datafile/filerecovery.h"

#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "fakejovfileui.h"
#include "foreignpropertyfile.h"
#include "platform/storage/newstorage.h"
#include "tests/platform/base/nowait.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace orlix::test;

namespace {

QByteArray sha256(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

QByteArray samples(int count, int seed = 0)
{
    std::vector<std::int16_t> v;
    v.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = std::int16_t((i * 13 + seed) % 4096);
    const QYFBytes b = QYFEncodeSamples(v);
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// How the property set of a fixture is left.
enum class SetState { Intact, Missing, Truncated, Garbled, UserSectionMissing };

// A data file of our writer: its properties, its streams ("Episode 1/..." for
// episode storages), then the set damaged as asked.
void writeFixture(const QString &path, const TQYFProperties &props,
                  const std::map<QString, QByteArray> &streams, SetState state,
                  const QList<std::pair<QString, QString>> &tags = {})
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    if (state == SetState::UserSectionMissing) {
        orlix::PropertySetStorage psets(root);
        std::unique_ptr<orlix::PropertyStorage> set;
        ASSERT_EQ(psets.Create(orlix::FMTID_DocSummaryInformation, QYF_CREATE, set), S_OK);
    } else if (state != SetState::Missing) {
        std::unique_ptr<orlix::PropertyStorage> set;
        ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
        TQYFProperties p = props;
        ASSERT_EQ(p.WriteProperties(*set, "acquirer"), S_OK);
        for (const auto &[name, value] : tags)
            ASSERT_TRUE(TQYFProperties::WriteProperty(*set, name, value));
    }
    for (const auto &[name, bytes] : streams) {
        IStorage *where = root.get();
        std::shared_ptr<IStorage> episode;
        QString leaf = name;
        if (name.contains('/')) {
            const QString folder = name.section('/', 0, 0);
            leaf = name.section('/', 1);
            if (FAILED(root->OpenStorage(folder.toStdU16String(), QYF_OPEN_READWRITE, episode))) {
                ASSERT_EQ(root->CreateStorage(folder.toStdU16String(), QYF_CREATE, episode), S_OK);
            }
            where = episode.get();
        }
        ASSERT_EQ(QYFWriteStream(*where, leaf,
                                 std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                           std::size_t(bytes.size()))),
                  S_OK);
    }
    if (state == SetState::Truncated || state == SetState::Garbled) {
        std::shared_ptr<IStream> s;
        ASSERT_EQ(root->OpenStream(u"\005DocumentSummaryInformation",
                                   STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s),
                  S_OK);
        if (state == SetState::Truncated) {
            STATSTG st;
            s->Stat(&st, STATFLAG_NONAME);
            ASSERT_EQ(s->SetSize(st.cbSize / 2), S_OK);
        } else {
            const QByteArray junk(64, '\xA5');
            std::size_t written = 0;
            ASSERT_EQ(s->WriteAt(0, junk.data(), std::size_t(junk.size()), &written), S_OK);
        }
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

TQYFProperties movie(int width, int height)
{
    TQYFProperties p = movieOf(width, height);
    p.fPixelClock = 20;
    return p;
}

// The values a file's set now holds, as the data control reads them (the
// stored episode count kept).
TQYFProperties readBack(const QString &path)
{
    TQYFProperties p;
    std::shared_ptr<IStorage> root;
    bool readOnly = false;
    EXPECT_EQ(QYFOpenFile(path, root, readOnly), S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    EXPECT_EQ(QYFOpenPropertySet(root, set), S_OK);
    if (set) {
        EXPECT_EQ(p.ReadProperties(*set, TQYFReadRules::ControlReader), S_OK);
    }
    return p;
}

QString readText(const QString &path, const QString &name)
{
    std::shared_ptr<IStorage> root;
    bool readOnly = false;
    EXPECT_EQ(QYFOpenFile(path, root, readOnly), S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    EXPECT_EQ(QYFOpenPropertySet(root, set), S_OK);
    const orlix::PropSpec spec[] = {orlix::PropSpec::byName(name.toStdU16String())};
    orlix::PropVariant v[1];
    set->ReadMultiple(spec, v);
    return QYFValue(v[0]).text();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class FileRecoveryTest : public testing::Test
{
protected:
    ScratchDir dir;
    TFileRecovery rec;
    QStringList report;
    void load(const QString &path)
    {
        report.clear();
        rec.userName = "recoverer";
        rec.Load(path, [this](const QString &line) { report << line; });
    }
};

// ---- what the first show finds ----

TEST_F(FileRecoveryTest, DamagedFilesGiveTheirReportAndFirstCheck)
{
    const int frame = 4 * 3;
    TQYFProperties analog = movie(4, 3);
    analog.fAnalogChsEnabled[2] = true;
    TQYFProperties episodic = movie(4, 3);
    episodic.fImagingTriggerMode = ITM_USER;
    TQYFProperties retrig = episodic;
    retrig.fImagingTriggerMode = TImagingTriggerMode(4);

    struct Case
    {
        const char *fault;
        TQYFProperties props;
        std::map<QString, QByteArray> streams;
        SetState state;
        QStringList report;
        QString check; // Validate() with the settings found
        bool success;
    };
    const QString ch0 = QYFImagingStreamName(0), ch1 = QYFImagingStreamName(1);
    const QStringList one = {"Found imaging channel 1", "Number of 16-bit samples in channel: 24",
                             "No analog channel."};
    const Case cases[] = {
        // Without a set the frame size defaults to 512 x 512: no whole frame.
        {"set_stream_missing", movie(4, 3), {{ch0, samples(2 * frame)}}, SetState::Missing,
         QStringList{"Cannot open property set"} + one,
         "Frame count equals 0 for one or more channels, cannot recover file", true},
        {"set_truncated", movie(4, 3), {{ch0, samples(2 * frame)}}, SetState::Truncated,
         QStringList{"Cannot open property set"} + one,
         "Frame count equals 0 for one or more channels, cannot recover file", true},
        {"set_garbled", movie(4, 3), {{ch0, samples(2 * frame)}}, SetState::Garbled,
         QStringList{"Cannot open property set"} + one,
         "Frame count equals 0 for one or more channels, cannot recover file", true},
        {"user_section_missing", movie(4, 3), {{ch0, samples(2 * frame)}},
         SetState::UserSectionMissing, QStringList{"Cannot open property set"} + one,
         "Frame count equals 0 for one or more channels, cannot recover file", true},
        // The surviving width and height are used.
        {"width_read", movie(4, 3), {{ch0, samples(2 * frame)}}, SetState::Intact, one, "", true},
        {"no_imaging_stream", movie(4, 3), {{QYFAnalogStreamName, samples(300)}}, SetState::Intact,
         {"Found analog channel(s) data.",
          "Number of 16-bit samples in analog channel: 172",
          "Could not find imaging channels. Recovery failed"},
         "Frame count equals 0 for one or more channels, cannot recover file", false},
        // Header only, and shorter than the header: no samples, analog channels off.
        {"analog_256_bytes", analog, {{ch0, samples(2 * frame)}, {QYFAnalogStreamName, QByteArray(256, 0)}},
         SetState::Intact,
         {"Found imaging channel 1", "Number of 16-bit samples in channel: 24",
          "Found analog channel(s) data.", "Number of 16-bit samples in analog channel: 0"},
         "", true},
        {"analog_100_bytes", analog, {{ch0, samples(2 * frame)}, {QYFAnalogStreamName, QByteArray(100, 0)}},
         SetState::Intact,
         {"Found imaging channel 1", "Number of 16-bit samples in channel: 24",
          "Found analog channel(s) data.", "Number of 16-bit samples in analog channel: 0"},
         "", true},
        {"analog_data_all_off", movie(4, 3), {{ch0, samples(2 * frame)}, {QYFAnalogStreamName, samples(128 + 6)}},
         SetState::Intact,
         {"Found imaging channel 1", "Number of 16-bit samples in channel: 24",
          "Found analog channel(s) data.", "Number of 16-bit samples in analog channel: 6"},
         "Data is available for the analog channels. Enable one or more analog channels.", true},
        // The shorter of two channels decides; three episodes, scanned in the first.
        {"three_episodes_user_trigger", episodic,
         {{"Episode 1/" + ch0, samples(3 * frame)}, {"Episode 1/" + ch1, samples(2 * frame + 5)},
          {"Episode 2/" + ch0, samples(frame)}, {"Episode 3/" + ch0, samples(frame)}},
         SetState::Intact,
         {"Found 3 episode(s) in file.", "*** For Episode 1 ***", "Found imaging channel 1",
          "Number of 16-bit samples in channel: 36", "Found imaging channel 2",
          "Number of 16-bit samples in channel: 29", "No analog channel."},
         "File is episodic. Current trigger mode is incompatible.", true},
        {"three_episodes_retriggerable", retrig,
         {{"Episode 1/" + ch0, samples(3 * frame)}, {"Episode 2/" + ch0, samples(frame)},
          {"Episode 3/" + ch0, samples(frame)}},
         SetState::Intact,
         {"Found 3 episode(s) in file.", "*** For Episode 1 ***", "Found imaging channel 1",
          "Number of 16-bit samples in channel: 36", "No analog channel."},
         "", true},
        // Without "Episode 1" no episode counts; the root holds no stream.
        {"episode_1_missing", retrig, {{"Episode 2/" + ch0, samples(frame)}}, SetState::Intact,
         {"No analog channel.", "Could not find imaging channels. Recovery failed"},
         "Frame count equals 0 for one or more channels, cannot recover file", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        const QString path = dir.file(QString(c.fault) + ".qyf");
        writeFixture(path, c.props, c.streams, c.state);
        const QByteArray before = sha256(path);
        load(path);
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(rec.r.bRecoverySuccess, c.success);
        EXPECT_EQ(rec.Validate(), c.check);
        rec.Release();
        EXPECT_EQ(sha256(path), before);
    }
}

TEST_F(FileRecoveryTest, DefaultsFillWhatTheFileDoesNotHold)
{
    const QString path = dir.file("bare.qyf");
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(12)}}, SetState::Missing);
    load(path);
    const TRecoveryRecord &r = rec.r;
    EXPECT_EQ(r.fFrameWidth, 512);
    EXPECT_EQ(r.fFrameHeight, 512);
    EXPECT_EQ(r.fMagnification, 1.0);
    EXPECT_EQ(r.fFrameInterval, 1000.0);
    EXPECT_EQ(r.fStackSectionCount, 1);
    EXPECT_EQ(r.fFastStackSectionCount, 1);
    EXPECT_EQ(r.fFrameResolution, RESOLUTION_12_BITS);
    EXPECT_EQ(r.fScanningChsInputRange[0], 10.0);
    EXPECT_EQ(r.fScanningChsName[3], "Imaging Ch 4");
    EXPECT_EQ(r.fLUTBaseColors[0], 0xFFFFFF);
    EXPECT_EQ(r.fLUTMaxPixelValues[0], 2047);
    EXPECT_EQ(r.fLUTGammas[0], 1.0);
    EXPECT_EQ(r.fAnalogChsInputRange[7], 10.0);
    EXPECT_EQ(r.fAnalogChsColor[7], 0xFFFFFF);
    EXPECT_EQ(r.fAnalogChsName[7], "Analog Ch 8");
    EXPECT_EQ(r.fAnalogChsUnit[0], "V");
    EXPECT_EQ(r.fAnalogChsConvFactor[0], 1.0);
    EXPECT_EQ(r.fAnalogChsPrefix[0], tpUNITY);
    EXPECT_EQ(r.fMicronsPerPixel, 1.0);
    EXPECT_EQ(r.fObjectiveAxialResolution, 1.0);
    EXPECT_EQ(r.fAnalogTimeBase, -1.0);
    EXPECT_EQ(r.fStreamingVideoWidth, 640);
    EXPECT_EQ(r.fStreamingVideoHeight, 480);
    EXPECT_EQ(r.fAnalogChFrequency, 1000.0);
}

TEST_F(FileRecoveryTest, SurvivingValuesAreKeptOverTheDefaults)
{
    TQYFProperties p = movie(4, 3);
    p.fAnalogChsEnabled[1] = true;
    p.fAnalogChsName[1] = "";
    p.fAnalogChsColor[1] = 0;
    p.fLaserWavelength = 0;
    p.fMicronsPerPixel = 0.5;
    p.fFrameResolution = RESOLUTION_16_BITS;
    p.fScanningChsName[0] = "GCaMP";
    const QString path = dir.file("kept.qyf");
    writeFixture(path, p, {{QYFImagingStreamName(0), samples(24)}, {QYFAnalogStreamName, samples(128 + 4)}},
                 SetState::Intact);
    load(path);
    EXPECT_EQ(rec.r.fAuthor, "acquirer");
    EXPECT_TRUE(rec.r.bAuthorFound);
    EXPECT_EQ(rec.r.fFrameResolution, RESOLUTION_16_BITS);
    EXPECT_EQ(rec.r.fScanningChsName[0], "GCaMP");
    // A stored empty name is still a name; an analog colour of 0 reads white.
    EXPECT_EQ(rec.r.fAnalogChsName[1], "Analog Ch 2");
    EXPECT_EQ(rec.r.fAnalogChsColor[1], 0xFFFFFF);
    EXPECT_EQ(rec.r.fLaserWavelength, 800);
    EXPECT_EQ(rec.r.fMicronsPerPixel, 0.5);
    EXPECT_EQ(rec.r.cAnalogSampleCount, 4);
}

TEST_F(FileRecoveryTest, FilesThatCannotBeOpenedForWritingAreNotScanned)
{
    const QString locked = dir.file("locked.qyf");
    writeFixture(locked, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}}, SetState::Garbled);
    std::shared_ptr<IStorage> holder;
    ASSERT_EQ(NewOpenStorage(locked.toStdU16String(), QYF_OPEN_READ, holder), S_OK);
    load(locked);
    EXPECT_EQ(report, QStringList{"Cannot open file in write mode"});
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_EQ(rec.Validate(), "Frame count equals 0 for one or more channels, cannot recover file");
    holder.reset();

    // While the dialog holds the file, nobody else opens it.
    load(locked);
    EXPECT_TRUE(rec.IsOpen());
    std::shared_ptr<IStorage> other;
    EXPECT_TRUE(FAILED(NewOpenStorage(locked.toStdU16String(), QYF_OPEN_READ, other)));
    rec.Release();
    EXPECT_EQ(NewOpenStorage(locked.toStdU16String(), QYF_OPEN_READ, other), S_OK);

    if (::geteuid() != 0) {
        const QString readOnly = dir.file("write_protected.qyf");
        writeFixture(readOnly, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}},
                     SetState::Garbled);
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
        load(readOnly);
        EXPECT_EQ(report, QStringList{"Cannot open file in write mode"});
    }
}

// Something at the name that is no regular file is never opened as a
// compound file: the check says why, where a file that cannot be opened for
// writing fails on its frame count. A FIFO never holds the load.
TEST_F(FileRecoveryTest, SpecialFilesSayWhyTheyCannotBeRecovered)
{
    const QString fifo = dir.file("fifo.qyf"), folder = dir.file("folder.qyf"),
                  dangling = dir.file("dangling.qyf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(dir.file("gone.qyf"), dangling));
    const struct
    {
        QString path;
        QString check;
    } cases[] = {
        {fifo, "This is not a regular file."},
        {"/dev/zero", "This is not a regular file."},
        {folder, "This is not a regular file."},
        {dangling, "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<QStringList> said = withoutWaiting<QStringList>(
            [path = c.path] {
                TFileRecovery special;
                QStringList lines;
                special.Load(path, [&lines](const QString &line) { lines << line; });
                lines << QString::number(special.IsOpen()) << special.Validate();
                return lines;
            },
            fifo);
        ASSERT_TRUE(said.has_value()) << "the load waits on the file";
        EXPECT_EQ(*said, (QStringList{"Cannot open file in write mode", "0", c.check}));
    }
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(folder), QStringList{});
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"dangling.qyf", "fifo.qyf", "folder.qyf"}));
}

TEST_F(FileRecoveryTest, ValidationChecksInOrder)
{
    const QString path = dir.file("v.qyf");
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(48)}}, SetState::Intact);
    load(path);
    rec.r.fFrameWidth = 0;
    EXPECT_EQ(rec.Validate(), "Frame Width or Frame Height cannot be 0.");
    rec.r.fFrameWidth = 4;
    EXPECT_EQ(rec.Validate(), "");
    EXPECT_EQ(rec.r.fFrameCount, 4);
    // Region scans count the region's points.
    rec.r.fScanMode = SM_REGIONSCAN;
    rec.r.fImagingRegionPtsCount = 16;
    EXPECT_EQ(rec.Validate(), "");
    EXPECT_EQ(rec.r.fFrameCount, 3);
    rec.r.fScanMode = SM_XY_MOVIE;
    rec.r.fAnalogChsEnabled[0] = true;
    EXPECT_EQ(rec.Validate(), "No data for the analog channels. Disable them to recover the file.");
    rec.r.fAnalogChsEnabled[0] = false;
    // A count of frames that does not fit 32 bits cannot be written.
    rec.r.cSampleCount = (std::int64_t(1) << 31) * 12;
    EXPECT_EQ(rec.Validate(), "Frame count equals 0 for one or more channels, cannot recover file");
    rec.r.cSampleCount = (std::int64_t(1) << 31) * 12 - 12;
    EXPECT_EQ(rec.Validate(), "");
    EXPECT_EQ(rec.r.fFrameCount, std::numeric_limits<std::int32_t>::max());
}

// ---- writing ----

TEST_F(FileRecoveryTest, WritesTheSetIntoACopyAndKeepsTheOriginalAsBackup)
{
    // Our writer's file: two channels of different lengths, video and analog
    // data, its set garbled. The author and bit depth are lost with it.
    TQYFProperties p = movie(4, 3);
    p.fScanningChsEnabled[1] = true;
    const std::map<QString, QByteArray> streams = {
        {QYFImagingStreamName(0), samples(5 * 12, 1)},
        {QYFImagingStreamName(1), samples(4 * 12 + 7, 2)},
        {QYFVideoStreamName, QByteArray(640 * 480 * 2, 'v')},
        {QYFAnalogStreamName, QByteArray(256, 0) + samples(40, 3)},
        {QYFRegionPointsStreamName, QByteArray(24, 'r')},
    };
    const QString path = dir.file("movie.qyf");
    writeFixture(path, p, streams, SetState::Garbled);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QByteArray original = sha256(path);

    load(path);
    EXPECT_EQ(rec.r.cSampleCount, 4 * 12 + 7);
    rec.r.fFrameWidth = 4;
    rec.r.fFrameHeight = 3;
    rec.r.fPixelClock = 40; // as edited in the dialog
    rec.r.fAnalogChsEnabled[0] = true;
    ASSERT_EQ(rec.Validate(), "");
    EXPECT_DOUBLE_EQ(rec.r.fFrameDuration, 12 * 40 * 5e-8);
    std::int64_t lastProgress = 0;
    QString error;
    ASSERT_TRUE(rec.Write(error, [&](std::int64_t done, std::int64_t) { lastProgress = done; }))
        << error.toStdString();
    EXPECT_FALSE(rec.IsOpen());

    EXPECT_EQ(rec.BackupPath(), path + ".bak");
    EXPECT_EQ(sha256(path + ".bak"), original);
    EXPECT_EQ(lastProgress, QFileInfo(path + ".bak").size());
    EXPECT_EQ(entries(dir.path()), (QStringList{"movie.qyf", "movie.qyf.bak"}));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(TFileList::IsJovFile(path), feOK);
    const TQYFProperties back = readBack(path);
    EXPECT_EQ(back.fAuthor, "recoverer");
    EXPECT_EQ(back.fFrameResolution, RESOLUTION_12_BITS);
    EXPECT_EQ(back.fFrameWidth, 4);
    EXPECT_EQ(back.fPixelClock, 40);
    EXPECT_DOUBLE_EQ(back.fFrameDuration, 12 * 40 * 5e-8);
    EXPECT_EQ(back.fFrameCount, 4);
    EXPECT_EQ(back.fEpisodeCount, 0);
    EXPECT_EQ(back.fScanningChsEnabled, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_TRUE(back.fStreamingVideoEnabled);
    EXPECT_TRUE(back.fAnalogChsEnabled[0]);
    EXPECT_EQ(back.fAnalogChsName[0], "Analog Ch 1");

    RecordingUi ui;
    TFileList list(ui, ui);
    ASSERT_TRUE(list.Open(path));
    EXPECT_EQ(list.JovFiles(0)->FrameCount(), 5); // the document counts its first channel
    list.CloseFile(list.JovFiles(0));

    // The independent tools read the new set and find every data stream as it was.
    if (haveProgram("gsf")) {
        const ProcessResult gsf = runProgram(
            "gsf", {"props", path, "Frame Width", "Created by", "Frame Count", "Frame bit depth"});
        EXPECT_EQ(gsf.exitCode, 0) << gsf.err.toStdString();
        for (const char *expected : {"Frame Width: \t= 4", "Created by: \t= \"recoverer\"",
                                     "Frame Count: \t= 4", "Frame bit depth: \t= \"12-bit\""})
            EXPECT_TRUE(gsf.out.contains(expected)) << expected << "\n" << gsf.out.toStdString();
    }
    const char *hashes = R"PY(
import hashlib, olefile, sys
for f in sys.argv[1:]:
    o = olefile.OleFileIO(f)
    print(o.root.clsid)
    for e in sorted(o.listdir()):
        name = '/'.join(e)
        if not name.startswith('\x05'):
            print(name, hashlib.sha256(o.openstream(e).read()).hexdigest())
    print('--')
)PY";
    const ProcessResult ole = runPython(hashes, {path + ".bak", path});
    ASSERT_EQ(ole.exitCode, 0) << ole.err.toStdString();
    const QList<QByteArray> parts = ole.out.split('-');
    const QByteArray was = ole.out.left(ole.out.indexOf("--"));
    const QByteArray now = ole.out.mid(ole.out.indexOf("--") + 3).chopped(3);
    EXPECT_EQ(was, now);
    EXPECT_TRUE(now.startsWith("5BC02769-74F0-47DF-929E-2E5D3630D9B5")) << now.toStdString();
    EXPECT_TRUE(now.contains("Scanning Ch1_0")) << now.toStdString();

    // Recovering again keeps both backups.
    writeFixture(path, p, streams, SetState::Garbled);
    load(path);
    rec.r.fFrameWidth = 4;
    rec.r.fFrameHeight = 3;
    rec.r.fAnalogChsEnabled[0] = true;
    ASSERT_EQ(rec.Validate(), "");
    ASSERT_TRUE(rec.Write(error)) << error.toStdString();
    EXPECT_EQ(rec.BackupPath(), path + ".bak2");
    EXPECT_EQ(sha256(path + ".bak"), original);
}

TEST_F(FileRecoveryTest, WrittenValuesFollowTheFileWhereItHeldThem)
{
    TQYFProperties p = movie(4, 3);
    p.fImagingTriggerMode = TImagingTriggerMode(5);
    p.fEpisodeCount = 7; // the storages found decide
    p.fFrameResolution = RESOLUTION_16_BITS;
    p.fScanningChsEnabled = {true, true, true, false};
    const QString path = dir.file("episodes.qyf");
    std::map<QString, QByteArray> streams;
    for (int e = 1; e <= 2; ++e)
        for (int c = 0; c < 3; ++c)
            streams["Episode " + QString::number(e) + "/" + QYFImagingStreamName(c)] = samples(36);
    // The width is lost; the set still opens and holds a user's tag.
    p.fFrameWidth = 0;
    writeFixture(path, p, streams, SetState::Intact,
                 {{"My Tag", "kept"}, {"Episodes Start Time", "10:00,10:05"}});
    load(path);
    EXPECT_TRUE(rec.HasPropertySet());
    rec.r.fFrameWidth = 512; // resonant scanning fixes the width
    rec.r.fFrameHeight = 12;
    rec.r.fScanMode = SM_REGIONSCAN;
    rec.r.fImagingRegionPtsCount = 12;
    rec.r.fPixelClock = -2;
    ASSERT_EQ(rec.Validate(), "");
    QString error;
    ASSERT_TRUE(rec.Write(error)) << error.toStdString();

    const TQYFProperties back = readBack(path);
    EXPECT_EQ(back.fAuthor, "acquirer");
    EXPECT_EQ(back.fFrameResolution, RESOLUTION_16_BITS);
    EXPECT_EQ(back.fEpisodeCount, 2);
    EXPECT_EQ(back.fEpisodesStartTime, "10:00,10:05");
    EXPECT_EQ(back.fPixelClock, -2);
    EXPECT_DOUBLE_EQ(back.fFrameDuration, 12 / 15820.0);
    EXPECT_EQ(back.fFrameCount, 3);
    EXPECT_EQ(readText(path, "My Tag"), "kept");
}

TEST_F(FileRecoveryTest, FilesOfTheIndependentWriterAreRecovered)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const QString path = dir.file("foreign.qyf");
    const ProcessResult w = writeForeignPropertyFile(
        path, 1252,
        {{"Frame Width", "i4", 0},
         {"Frame Height", "i4", 2},
         {"Scan Mode", "lpstr", "XY Movie"},
         {"Created by", "lpstr", "rig-7"},
         {"Experiment", "lpstr", "mouse 12"}},
        "Lab",
        {{"Scanning Ch0_0", {{"bytes", {samples(3 * 2 * 2)}}}},
         {"Video Stream", {{"bytes", {QByteArray(100, 'x')}}}}},
        "{5BC02769-74F0-47DF-929E-2E5D3630D9B5}");
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    ASSERT_EQ(TFileList::IsJovFile(path), feFileDamaged);
    load(path);
    EXPECT_EQ(report, (QStringList{"Found imaging channel 1",
                                   "Number of 16-bit samples in channel: 12",
                                   "Found video streaming channel",
                                   "Number of imaging samples in channel: 100",
                                   "No analog channel."}));
    EXPECT_EQ(rec.r.fFrameWidth, 512);
    rec.r.fFrameWidth = 2;
    ASSERT_EQ(rec.Validate(), "");
    QString error;
    ASSERT_TRUE(rec.Write(error)) << error.toStdString();
    EXPECT_EQ(TFileList::IsJovFile(path), feOK);
    EXPECT_EQ(readBack(path).fAuthor, "rig-7");
    EXPECT_EQ(readText(path, "Experiment"), "mouse 12");
    // The first section of the summary stream is kept.
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(NewOpenStorage(path.toStdU16String(), QYF_OPEN_READ, root), S_OK);
    orlix::PropertySetStorage psets(root);
    std::unique_ptr<orlix::PropertyStorage> summary;
    ASSERT_EQ(psets.Open(orlix::FMTID_DocSummaryInformation, QYF_OPEN_READ, summary), S_OK);
    const orlix::PropSpec company[] = {orlix::PropSpec::byId(2)};
    orlix::PropVariant v[1];
    summary->ReadMultiple(company, v);
    EXPECT_EQ(v[0], orlix::PropVariant::lpstr(u"Lab"));
}

TEST_F(FileRecoveryTest, ALinkIsFollowedAndStaysALink)
{
    const QString path = dir.file("data/a.qyf");
    ASSERT_TRUE(QDir().mkpath(dir.file("data")));
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}}, SetState::Intact);
    ASSERT_TRUE(QFile::link(path, dir.file("link.qyf")));
    load(dir.file("link.qyf"));
    ASSERT_EQ(rec.Validate(), "");
    QString error;
    ASSERT_TRUE(rec.Write(error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("link.qyf")).isSymLink());
    EXPECT_EQ(rec.BackupPath(), path + ".bak");
    EXPECT_EQ(entries(dir.file("data")), (QStringList{"a.qyf", "a.qyf.bak"}));
}

TEST_F(FileRecoveryTest, AWriteOnAWorkerKeepsTheFileUntilItLetsItGo)
{
    const QString path = dir.file("f.qyf");
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}}, SetState::Garbled);
    const QByteArray original = sha256(path);
    // The worker waits at each step it is held at until the test lets it on.
    for (TRecoveryStep held : {TRecoveryStep::Copy, TRecoveryStep::Backup}) {
        SCOPED_TRACE(int(held));
        load(path);
        rec.r.fFrameWidth = 4;
        rec.r.fFrameHeight = 3;
        ASSERT_EQ(rec.Validate(), "");
        std::promise<void> reached, go;
        std::shared_future<void> goOn = go.get_future().share();
        TFileRecovery::stepHook = [&, held, goOn](TRecoveryStep s) {
            if (s == held) {
                reached.set_value();
                goOn.wait();
            }
            return true;
        };
        QString error;
        bool written = false;
        std::thread worker([&] { written = rec.Write(error); });
        reached.get_future().wait();
        EXPECT_TRUE(rec.Writing());
        // A release from another thread (the dialog's Cancel path) leaves the
        // writer's file alone.
        rec.Release();
        if (held == TRecoveryStep::Copy)
            EXPECT_TRUE(rec.IsOpen());
        EXPECT_EQ(sha256(path), original);
        go.set_value();
        worker.join();
        TFileRecovery::stepHook = {};
        EXPECT_TRUE(written) << error.toStdString();
        EXPECT_FALSE(rec.Writing());
        EXPECT_FALSE(rec.IsOpen());
        EXPECT_EQ(sha256(path + ".bak"), original);
        // The damaged file again for the next step.
        ASSERT_EQ(::rename(QFile::encodeName(path + ".bak").constData(),
                           QFile::encodeName(path).constData()),
                  0);
    }
}

// The file is the writer's from the moment the write is started, before its
// thread runs: a release in that gap leaves it open for the writer.
TEST_F(FileRecoveryTest, AReleaseBeforeTheWriterRunsLeavesItTheFile)
{
    const QString path = dir.file("f.qyf");
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}}, SetState::Garbled);
    load(path);
    rec.r.fFrameWidth = 4;
    rec.r.fFrameHeight = 3;
    ASSERT_EQ(rec.Validate(), "");
    std::promise<void> go, finished;
    std::shared_future<void> goOn = go.get_future().share();
    TFileRecovery::startHook = [goOn] { goOn.wait(); };
    bool written = false;
    QString error;
    const QPointer<QThread> thread = rec.StartWrite({}, [&](bool ok, const QString &why) {
        written = ok;
        error = why;
        finished.set_value();
    });
    EXPECT_TRUE(rec.Writing());
    rec.Release();
    EXPECT_TRUE(rec.IsOpen());
    go.set_value();
    finished.get_future().wait();
    TFileRecovery::startHook = {};
    EXPECT_TRUE(written) << error.toStdString();
    EXPECT_FALSE(rec.Writing());
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_TRUE(QFileInfo::exists(path + ".bak"));
    // No event loop here to take the ended thread.
    ASSERT_TRUE(thread);
    thread->wait();
    delete thread.data();
}

TEST_F(FileRecoveryTest, AFailureAtAnyStepLeavesTheOriginalAndNoCopy)
{
    const QString path = dir.file("f.qyf");
    writeFixture(path, movie(4, 3), {{QYFImagingStreamName(0), samples(24)}}, SetState::Garbled);
    const QByteArray original = sha256(path);
    for (TRecoveryStep failing :
         {TRecoveryStep::Copy, TRecoveryStep::OpenCopy, TRecoveryStep::WriteSet,
          TRecoveryStep::Commit, TRecoveryStep::Sync, TRecoveryStep::Check, TRecoveryStep::Backup,
          TRecoveryStep::Replace}) {
        SCOPED_TRACE(int(failing));
        TFileRecovery::stepHook = [failing](TRecoveryStep s) { return s != failing; };
        load(path);
        rec.r.fFrameWidth = 4;
        rec.r.fFrameHeight = 3;
        ASSERT_EQ(rec.Validate(), "");
        QString error;
        EXPECT_FALSE(rec.Write(error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(rec.IsOpen());
        EXPECT_EQ(sha256(path), original);
        EXPECT_EQ(entries(dir.path()), QStringList{"f.qyf"});
    }
    TFileRecovery::stepHook = {};
}

} // namespace
