// The control as an outside program sees it: the library is loaded with
// dlopen, the control is made through DllGetClassObject and driven only by
// DISPID through IDispatch::Invoke and through the IQELX vtable. Fixtures come
// from our own writer and from an independent one (Python bytes packed by gsf).

#include "activex/iqelx.h"
#include "activex/iqelxwindow.h"

#include "platform/com/classregistry.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/safearray.h"

#include "common/numeric.h"
#include "foreignpropertyfile.h"
#include "qelxfixtures.h"
#include "testsupport.h"

#include <QLocale>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>

using namespace orlix::com;
using namespace orlix::test;
using namespace qelx::test;

namespace {

// A data file of an independent writer: the property set laid out by Python,
// the frame, analog and video bytes as given, packed into a compound file by
// gsf, the data file's class id set in the root entry.
ProcessResult writeForeignDataFile(const QString &path)
{
    const QList<ForeignProperty> user{
        {"Frame Width", "i4", 3},
        {"Frame Height", "i4", 2},
        {"Scanning Ch 0 Enabled", "bool", true},
        {"Scanning Ch 0 Name", "lpwstr", "Ch A"},
        {"Analog Ch 0 Enabled", "bool", true},
        {"Analog Acquisition Frequency (Hz)", "r8", 1000.0},
        {"Video Enabled", "bool", true},
        {"Video Width", "i4", 2},
        {"Video Height", "i4", 2},
        {"Video Image Count", "i4", 2},
        {"Comments", "lpwstr", "foreign"},
        {"Custom Tag", "lpwstr", "tag value"},
        {"Laser Wavelength (nm)", "i4", 920},
        {"Objective Ratio", "r8", 0.1},
    };
    // The bytes are laid out here by hand, not by the data file library.
    const auto le16 = [](QByteArray &b, int v) {
        b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    };
    // Two 3 x 2 frames, sample i of frame f being 10 f + i.
    QByteArray frameBytes;
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 6; ++i)
            le16(frameBytes, 10 * f + i);
    // Calibration: channel 0 (0, 1, 0, 0) as four little-endian doubles, the
    // other channels zero (256 bytes); then 600 raw samples s % 7.
    QByteArray analog(256, '\0');
    const quint64 one = std::bit_cast<quint64>(1.0);
    for (int i = 0; i < 8; ++i)
        analog[8 + i] = char((one >> (8 * i)) & 0xff);
    for (int s = 0; s < 600; ++s)
        le16(analog, s % 7);
    const auto bytes = [](const QString &name, const QByteArray &data) {
        return ForeignStream{name, {ForeignStreamPart{"bytes", {data}}}};
    };
    const QList<ForeignStream> streams{
        bytes("Scanning Ch0_0", frameBytes),
        bytes("AI Channels", analog),
        bytes("Video Stream", QByteArray("\x01\x02\x03\x04\xfa\xfb\xfc\xfd", 8)),
    };
    return writeForeignPropertyFile(path, 1200, user, {}, streams,
                                    "5BC02769-74F0-47DF-929E-2E5D3630D9B5");
}

// ---- the host side ----

class QELXHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", scratch.path());
        library = dlopen(ORLIX_QELX_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        control = create();
        ASSERT_TRUE(control);
    }
    void TearDown() override
    {
        control = nullptr;
        if (library)
            dlclose(library);
    }
    template <class F> F entry(const char *name)
    {
        return reinterpret_cast<F>(dlsym(library, name));
    }
    ComPtr<IQELX> create()
    {
        auto getClassObject = entry<HRESULT (*)(REFCLSID, REFIID, void **)>("DllGetClassObject");
        ComPtr<IClassFactory> factory;
        if (!getClassObject ||
            getClassObject(CLSID_Data, IClassFactory::iid, factory.putVoid()) != S_OK)
            return nullptr;
        ComPtr<IQELX> c;
        factory->CreateInstance(nullptr, IQELX::iid, c.putVoid());
        return c;
    }
    // Invoke by DISPID with left-to-right arguments.
    HRESULT call(DISPID id, std::vector<Variant> args, Variant *result = nullptr,
                 WORD flags = DISPATCH_METHOD, IQELX *target = nullptr)
    {
        return invoke(target ? target : control.get(), id, flags, args, result);
    }
    HRESULT open(const QString &path, HRESULT &openResult, IQELX *target = nullptr)
    {
        Variant result;
        const HRESULT hr =
            call(DISPID_QELX_OpenQELFile,
                 {Variant(path.toStdU16String()), Variant::byRef(VT_VARIANT, &result)}, nullptr,
                 DISPATCH_METHOD, target);
        openResult = result.vt == VT_ERROR ? result.scode : HRESULT(0x7fffffff);
        return hr;
    }
    // A data member with an array out argument: the array (null when none).
    SafeArray readArray(DISPID id, std::vector<Variant> args, HRESULT *hr = nullptr)
    {
        Variant out;
        args.push_back(Variant::byRef(VT_VARIANT, &out));
        const HRESULT r = call(id, std::move(args));
        if (hr)
            *hr = r;
        else
            EXPECT_EQ(r, S_OK);
        if (!(out.vt & VT_ARRAY))
            return {};
        return SafeArray::adopt(std::exchange(out.parray, nullptr));
    }
    QString parameter(const QString &name)
    {
        Variant out;
        EXPECT_EQ(call(DISPID_QELX_ReadParameter,
                       {Variant(name.toStdU16String()), Variant::byRef(VT_VARIANT, &out)}),
                  S_OK);
        return out.vt == VT_BSTR ? QString::fromStdU16String(BStr::copyOf(out.bstrVal).str())
                                 : QStringLiteral("<not a text>");
    }
    static Samples values(const SafeArray &a)
    {
        SafeArray::Access<SHORT> d(a);
        return d.data() ? Samples(d.data(), d.data() + a.size()) : Samples{};
    }

    ScratchDir scratch;
    ScopedEnv env;
    void *library = nullptr;
    ComPtr<IQELX> control;
};

TEST_F(QELXHost, ExportsRegistrationAndTypeInformation)
{
    for (const char *name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "DllInstall"), nullptr);
    EXPECT_EQ(entry<HRESULT (*)()>("DllCanUnloadNow")(), S_FALSE);

    ASSERT_EQ(entry<HRESULT (*)()>("DllRegisterServer")(), S_OK);
    const auto entryFound = ClassRegistry().findProgId(u"QELX.Data");
    ASSERT_TRUE(entryFound);
    EXPECT_EQ(entryFound->clsid, CLSID_Data);
    EXPECT_EQ(entryFound->threadingModel, u"Apartment");
    EXPECT_EQ(entryFound->typeLib, LIBID_QELX);
    EXPECT_EQ(entryFound->typeLibMajor, 1);
    EXPECT_EQ(entryFound->typeLibMinor, 0);
    ASSERT_EQ(entry<HRESULT (*)()>("DllUnregisterServer")(), S_OK);
    EXPECT_FALSE(ClassRegistry().findClass(CLSID_Data));

    DISPID id = 0;
    ASSERT_EQ(getDispId(control.get(), u"readanalog", &id), S_OK);
    EXPECT_EQ(id, DISPID_QELX_ReadAnalog);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(control->QueryInterface(IConnectionPointContainer::iid, cpc.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IQELXEvents, point.put()), S_OK);

    // The control names its class (what a script's TypeName shows), its
    // dispatch interface the interface.
    const auto nameOf = [](ITypeInfo *info) {
        BStr name;
        EXPECT_EQ(info->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr),
                  S_OK);
        return name.str();
    };
    ComPtr<IProvideClassInfo> provider;
    ASSERT_EQ(control->QueryInterface(IProvideClassInfo::iid, provider.putVoid()), S_OK);
    ComPtr<ITypeInfo> coclass, itf;
    ASSERT_EQ(provider->GetClassInfo(coclass.put()), S_OK);
    ASSERT_EQ(control->GetTypeInfo(0, 0, itf.put()), S_OK);
    EXPECT_EQ(nameOf(coclass.get()), u"Data");
    EXPECT_EQ(nameOf(itf.get()), u"IQELX");
}

TEST_F(QELXHost, ReadsBeforeAnyOpenAreUnexpected)
{
    HRESULT hr = S_OK;
    EXPECT_FALSE(readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(1)}, &hr));
    EXPECT_EQ(hr, E_UNEXPECTED);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    BStr source;
    info->GetSource(source.put());
    EXPECT_EQ(source, u"QELX.Data");
    SAFEARRAY *sa = reinterpret_cast<SAFEARRAY *>(1);
    EXPECT_EQ(control->ReadAnalog(1, 1, 0, &sa), E_UNEXPECTED);
    EXPECT_EQ(sa, nullptr);
    EXPECT_EQ(control->SetEpisode(1), E_UNEXPECTED);
}

TEST_F(QELXHost, FramesAnalogVideoAndTextsOfOurFile)
{
    const QString path = scratch.file("movie.qyf");
    writeDataFile(path, movieSpec());
    HRESULT openResult = E_FAIL;
    ASSERT_EQ(open(path, openResult), S_OK);
    ASSERT_EQ(openResult, S_OK);

    // Frames: [width, height], x fastest; channels and frames from 1.
    for (auto [ch, f] : {std::pair{1, 1}, {3, 2}, {1, 3}, {3, 1}}) {
        const SafeArray a = readArray(DISPID_QELX_ReadFrame, {Variant(ch), Variant(f)});
        ASSERT_TRUE(a);
        EXPECT_EQ(a.dims(), 2u);
        EXPECT_EQ(a.vartype(), VT_I2);
        EXPECT_EQ(a.upperBound(1), 3);
        EXPECT_EQ(a.upperBound(2), 2);
        Samples expected;
        for (int i = 0; i < 12; ++i)
            expected.push_back(pixel(ch - 1, f - 1, i));
        EXPECT_EQ(values(a), expected) << ch << " " << f;
    }
    for (auto [ch, f] : {std::pair{1, 0}, {1, 4}, {2, 1}, {0, 1}, {5, 1}, {INT32_MIN, INT32_MIN}})
        EXPECT_FALSE(readArray(DISPID_QELX_ReadFrame, {Variant(ch), Variant(f)})) << ch << " " << f;

    // ReadAnalog(channel, count, first sample): calibrated and scaled to the input range.
    const Samples a =
        values(readArray(DISPID_QELX_ReadAnalog, {Variant(1), Variant(100), Variant(50)}));
    ASSERT_EQ(a.size(), 100u);
    // Volts x 32768 / input range, kept as its low 16 bits.
    auto scaled = [](double volts) { return std::int16_t(std::uint16_t(Round(volts * 3276.8))); };
    EXPECT_EQ(a.front(), -32768); // 50 V: 163840 wraps
    EXPECT_EQ(a[1], scaled(51));
    EXPECT_EQ(values(readArray(DISPID_QELX_ReadAnalog, {Variant(1), Variant(2), Variant(3)})),
              (Samples{9830, 13107}));
    const Samples b =
        values(readArray(DISPID_QELX_ReadAnalog, {Variant(4), Variant(3), Variant(2)}));
    EXPECT_EQ(b, (Samples{scaled(1 - 4), scaled(1 - 6), scaled(1 - 8)}));
    EXPECT_EQ(
        values(readArray(DISPID_QELX_ReadAnalog, {Variant(1), Variant(100), Variant(990)})).size(),
        10u);
    for (auto [ch, count, first] : {std::tuple{1, 1001, 0},
                                    {1, 10, 1000},
                                    {1, 10, -1},
                                    {2, 10, 0},
                                    {1, 0, 5},
                                    {9, 10, 0},
                                    {1, -3, 5}})
        EXPECT_FALSE(
            readArray(DISPID_QELX_ReadAnalog, {Variant(ch), Variant(count), Variant(first)}))
            << ch << " " << count << " " << first;

    // Video frames are unsigned bytes [width, height].
    const SafeArray v = readArray(DISPID_QELX_ReadVideoFrame, {Variant(2)});
    ASSERT_TRUE(v);
    EXPECT_EQ(v.vartype(), VT_UI1);
    EXPECT_EQ(v.upperBound(1), 3);
    EXPECT_EQ(v.upperBound(2), 1);
    SafeArray::Access<BYTE> bytes(v);
    EXPECT_EQ(bytes[0], 208);
    EXPECT_EQ(bytes[7], 215);
    EXPECT_FALSE(readArray(DISPID_QELX_ReadVideoFrame, {Variant(3)}));
    EXPECT_FALSE(readArray(DISPID_QELX_ReadVideoFrame, {Variant(0)}));

    const QString point = QLocale().decimalPoint();
    auto dec = [&](QString s) { return s.replace(QLatin1Char('.'), point); };
    const std::pair<const char *, QString> texts[] = {
        {"frame count", "3"},
        {"Frame Width", "4"},
        {"Episode Count", "0"},
        {"Pixel Clock", "160 ns"},
        {"Imaging Trigger", "TTL Edge"},
        {"Magnification", dec("1.50x")},
        {"Frame Duration (s)", dec("0.250000000 s")},
        {"Symmmetric Y Scan", "-1"},
        {"Photostimulation Enabled", "0"},
        {"Microns per Pixel", dec("0.500 µm")},
        {"Scanning Ch 0 Name", "Green"},
        {"Scanning Ch 0 Input Range", "Bright Image"},
        {"Scanning Ch 2 Input Range", "Very Bright Image"},
        {"Analog Ch 3 Name", "Puff"},
        {"Analog Ch 3 Unit", "mV"},
        {"Analog Ch 3 Enabled", "-1"},
        {"Analog Ch 1 Enabled", "0"},
        {"Analog Ch 3 Input Range", dec("±10.00 V")},
        {"Analog Ch 3 Conversion factor", dec("0.1")},
        {"Analog Sample Count", "1000"},
        {"Analog Acquisition Enabled", "-1"},
        {"Analog Acquisition Frequency (Hz)", dec("10000.00 Hz")},
        {"Video Enabled", "-1"},
        {"Video Image Count", "2"},
        {"Video Rate", dec("12.5")},
        {"Comments", "first"},
        {"Final Intensity", "No match"}, // not a stack file, not in the file
        {"Created by", "tester"},
        {"Frame bit depth", "16-bit"},     // raw property of the file
        {"Integrator 0 gain", "No match"}, // stored as an 8-byte integer
        {"No Such Name", "No match"},
    };
    for (const auto &[name, expected] : texts)
        EXPECT_EQ(parameter(QString::fromUtf8(name)), expected) << name;

    // A second open of a file that is not a data file leaves no document.
    const QString text = scratch.file("notes.txt");
    ASSERT_TRUE(writeFile(text, "just text"));
    ASSERT_EQ(open(text, openResult), S_OK);
    EXPECT_EQ(openResult, E_FAIL);
    EXPECT_FALSE(readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(1)}));
    EXPECT_EQ(parameter("Frame Count"), "0");
    EXPECT_EQ(parameter("Created by"), "");
    EXPECT_EQ(parameter("Frame bit depth"), "No match");
}

// Every name of the control's own list, each read from a file of the scan
// mode that stores it, with every field set: the texts are the control's
// formats exactly, which programs that read them parse.
TEST_F(QELXHost, EveryListedNameGivesItsText)
{
    const auto spec = [](TScanMode mode, std::int32_t pixelClock) {
        FileSpec f = movieSpec();
        TQYFProperties &p = f.p;
        p.fScanMode = mode;
        p.fCreationDate = "15/12/2026 10:20:30";
        p.fImagingTriggerMode = ITM_TTL_LEVEL_RETRIG;
        p.fFrameXOffset = 7;
        p.fFrameYOffset = -2;
        p.fMagnification = 12.345;
        p.fRotationAngle = 90;
        p.fPixelClock = pixelClock;
        p.fFrameDuration = 0.000125;
        p.fFrameInterval = 12.5;
        p.fPhotostimEnabled = true; // the control answers 0 whatever the file says
        p.fAnalogDigitalStimEnabled = true;
        p.fObjectiveName = "Plan 20x";
        p.fMicronsPerPixel = 0.5;
        p.fObjectiveAxialResolution = 1.25;
        p.fx = -12.5;
        p.fy = 3;
        p.fz = 100.125;
        p.fLineScanFirstPtX = 3;
        p.fLineScanFirstPtY = 4;
        p.fLineScanSecondPtX = 5;
        p.fLineScanSecondPtY = 6;
        p.fStackSectionCount = 11;
        p.fStackAvgCount = 2;
        p.fStackZInterval = 0.75;
        p.fStackInitialIntensity = 40;
        p.fStackFinalIntensity = 80;
        p.fStackFromZPosition = -5.5;
        p.fStackIntensityControl = IC_LINEAR;
        p.fFastStackSectionCount = 6;
        p.fFastStackRepeatCount = 9;
        p.fFastStackZInterval = 1.5;
        p.fFastStackFromZposition = 2.25;
        p.fFastStackInitialIntensity = 15;
        p.fFastStackFinalIntensity = 25;
        p.fFastStackIntensityControl = IC_EXPONENTIAL;
        p.fScanningChsEnabled = {true, true, true, true};
        p.fScanningChsName = {"Green", "Red", "Blue", "Far Red"};
        p.fScanningChsInputRange = {10.0, 5.0, 2.0, 1.0};
        p.fAnalogChsName[0] = "Volts";
        p.fAnalogChsInputRange[0] = 5.0;
        p.fAnalogChsUnit[0] = "V";
        p.fAnalogChsPrefix[0] = tpUNITY;
        p.fAnalogChsOffset[0] = 1e-7;
        p.fAnalogChsConvFactor[0] = 2.5;
        p.fAnalogChsOffset[3] = -0.25;
        p.fStreamingVideoMode = 3;
        p.fXZSpan = 40;
        p.fXZIntensityControl = IC_LINEAR;
        p.fXZInitialIntensity = 30;
        p.fXZFinalIntensity = 60;
        p.fLaserIntensity = 45;
        p.fLaserWavelength = 920;
        for (int c : {1, 3})
            f.rootStreams[imagingName(c)] = frames(c, 3, 12);
        return f;
    };
    const QString point = QLocale().decimalPoint();
    auto dec = [&](QString s) { return s.replace(QLatin1Char('.'), point); };
    const QString mu = QString::fromUtf8("µ");
    const auto movie = SM_XY_MOVIE, stack = SM_STACK, fast = SM_FASTSTACK, xz = SM_XZ_MOVIE,
               lapse = SM_TIMELAPSE, line = SM_LINESCAN;
    const struct
    {
        TScanMode mode;
        std::int32_t pixelClock;
        const char *name;
        QString text;
    } rows[] = {
        {stack, 50, "Created by", "tester"},
        {stack, 50, "Created on", "15/12/2026 10:20:30"},
        {stack, 50, "Comments", "first"},
        {stack, 50, "Imaging Trigger", "TTL Level Retriggerable"},
        {stack, 50, "Frame Count", "3"},
        {stack, 50, "X Frame Offset", "7"},
        {stack, 50, "Y Frame Offset", "-2"},
        {stack, 50, "Frame Width", "4"},
        {stack, 50, "Frame Height", "3"},
        {stack, 50, "Episode Count", "0"},
        {stack, 50, "Scan Mode", "Image Stack"},
        {stack, 50, "Magnification", dec("12.35x")},
        {stack, 50, "Rotation", QString::fromUtf8("90°")},
        {stack, 50, "Pixel Clock", dec("2.500") + mu + "s"},
        {stack, 1, "Pixel Clock", dec("0.050") + mu + "s"},
        {stack, -1, "Pixel Clock", "80 ns"},
        {stack, -2, "Pixel Clock", "160 ns"},
        {stack, -3, "Pixel Clock", dec("-0.150") + mu + "s"},
        {stack, 50, "Frame Duration (s)", dec("0.000125000 s")},
        {stack, 50, "Episode Start Time", ""},
        {lapse, 50, "Frame Interval (ms)", dec("12.500 ms")},
        {lapse, 50, "Frame Interval (s)", dec("12.500 s")},
        {stack, 50, "Symmmetric Y Scan", "-1"},
        {stack, 50, "Photostimulation Enabled", "0"},
        {stack, 50, "Objective", "Plan 20x"},
        {stack, 50, "Microns per Pixel", dec("0.500 ") + mu + "m"},
        {stack, 50, "Axial Resolution", dec("1.250 ") + mu + "m"},
        {stack, 50, "X Position", dec("-12.500 ") + mu + "m"},
        {stack, 50, "Y Position", dec("3.000 ") + mu + "m"},
        {stack, 50, "Z Position", dec("100.125 ") + mu + "m"},
        {line, 50, "Line scan X1", "3"},
        {line, 50, "Line scan Y1", "4"},
        {line, 50, "Line scan X2", "5"},
        {line, 50, "Line scan Y2", "6"},
        {movie, 50, "Analog Acquisition Frequency (Hz)", dec("10000.00 Hz")},
        {stack, 50, "Section Count", "11"},
        {stack, 50, "Averaging Count", "2"},
        {stack, 50, "z- Interval", dec("0.75 ") + mu + "m"},
        {stack, 50, "Initial Intensity", "40%"},
        {stack, 50, "Final Intensity", "80%"},
        {stack, 50, "From Z- position", dec("-5.50 ") + mu + "m"},
        {stack, 50, "Intensity Control", "Linear"},
        {fast, 50, "Fast Stack Section Count", "6"},
        {fast, 50, "Fast Stack Repeat Count", "9"},
        {fast, 50, "Fast Stack z- Interval", dec("1.50 ") + mu + "m"},
        {fast, 50, "Fast Stack From Z- position", dec("2.25 ") + mu + "m"},
        {fast, 50, "Fast Stack Initial Intensity", "15%"},
        {fast, 50, "Fast Stack Final Intensity", "25%"},
        {fast, 50, "Fast Stack Intensity Control", "Exponential"},
        {fast, 50, "Initial Intensity", "15%"},
        {fast, 50, "Final Intensity", "25%"},
        {fast, 50, "From Z- position", dec("2.25 ") + mu + "m"},
        {fast, 50, "Intensity Control", "Exponential"},
        {movie, 50, "Analog Sample Count", "1000"},
        {movie, 50, "Analog Acquisition Enabled", "-1"},
        {stack, 50, "Scanning Ch 0 Name", "Green"},
        {stack, 50, "Scanning Ch 3 Name", "Far Red"},
        {stack, 50, "Scanning Ch 0 Input Range", "Very Bright Image"},
        {stack, 50, "Scanning Ch 1 Input Range", "Bright Image"},
        {stack, 50, "Scanning Ch 2 Input Range", "Dim Image"},
        {stack, 50, "Scanning Ch 3 Input Range", "Very Dim Image"},
        {movie, 50, "Analog Ch 0 Name", "Volts"},
        {movie, 50, "Analog Ch 3 Name", "Puff"},
        {movie, 50, "Analog Ch 0 Enabled", "-1"},
        {movie, 50, "Analog Ch 7 Enabled", "0"},
        {movie, 50, "Analog Ch 0 Input Range", dec("±5.00 V")},
        {movie, 50, "Analog Ch 0 Unit", "V"},
        {movie, 50, "Analog Ch 3 Unit", "mV"},
        {movie, 50, "Analog Ch 0 Prefix", ""},
        {movie, 50, "Analog Ch 3 Prefix", "m"},
        {movie, 50, "Analog Ch 0 Offset", "1E-7"},
        {movie, 50, "Analog Ch 3 Offset", dec("-0.25")},
        {movie, 50, "Analog Ch 0 Conversion factor", dec("2.5")},
        {stack, 50, "Video Enabled", "-1"},
        {stack, 50, "Video Width", "4"},
        {stack, 50, "Video Height", "2"},
        {stack, 50, "Video Mode", "3"},
        {stack, 50, "Video Image Count", "2"},
        {stack, 50, "Video Rate", dec("12.5")},
        {xz, 50, "XZ Span", "40 " + mu + "m"},
        {xz, 50, "XZ Intensity Control", "Linear"},
        {xz, 50, "XZ Initial Intensity", "30%"},
        {xz, 50, "XZ Final Intensity", "60%"},
        {stack, 50, "Laser Intensity", "45%"},
        {stack, 50, "Laser Wavelength (nm)", "920"},
        // Names of the program's list that this one lacks: the raw property.
        {stack, 50, "Stack Repeat Count", "0"},
        {movie, 50, "Analog/Digital Stimulation Enabled", "-1"},
    };
    std::map<std::pair<int, int>, QString> files;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString &path = files[{row.mode, row.pixelClock}];
        if (path.isEmpty()) {
            path = scratch.file(
                QStringLiteral("mode%1_clock%2.qyf").arg(row.mode).arg(row.pixelClock));
            ASSERT_TRUE(writeDataFile(path, spec(row.mode, row.pixelClock)));
        }
        HRESULT openResult = E_FAIL;
        ASSERT_EQ(open(path, openResult), S_OK);
        ASSERT_EQ(openResult, S_OK);
        EXPECT_EQ(parameter(QString::fromUtf8(row.name)), row.text);
    }
}

TEST_F(QELXHost, ReadsAFileOfAnIndependentWriter)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const QString path = scratch.file("foreign.qyf");
    const ProcessResult w = writeForeignDataFile(path);
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    HRESULT openResult = E_FAIL;
    ASSERT_EQ(open(path, openResult), S_OK);
    ASSERT_EQ(openResult, S_OK);
    const SafeArray frame = readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(2)});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.upperBound(1), 2);
    EXPECT_EQ(frame.upperBound(2), 1);
    EXPECT_EQ(values(frame), (Samples{10, 11, 12, 13, 14, 15}));
    // Raw samples s % 7 with the identity calibration, input range 10 V.
    EXPECT_EQ(values(readArray(DISPID_QELX_ReadAnalog, {Variant(1), Variant(3), Variant(5)})),
              (Samples{16384, 19661, 0}));
    const SafeArray video = readArray(DISPID_QELX_ReadVideoFrame, {Variant(2)});
    ASSERT_TRUE(video);
    SafeArray::Access<BYTE> bytes(video);
    EXPECT_EQ((std::vector<BYTE>(bytes.data(), bytes.data() + 4)),
              (std::vector<BYTE>{250, 251, 252, 253}));
    EXPECT_EQ(parameter("Frame Count"), "2");
    EXPECT_EQ(parameter("Analog Sample Count"), "600");
    EXPECT_EQ(parameter("Scanning Ch 0 Name"), "Ch A");
    EXPECT_EQ(parameter("Comments"), "foreign");
    EXPECT_EQ(parameter("Laser Wavelength (nm)"), "920");
    EXPECT_EQ(parameter("custom tag"), "tag value");
    EXPECT_EQ(parameter("Objective Ratio"), QString("0.1").replace('.', QLocale().decimalPoint()));
    EXPECT_EQ(parameter("Analog Ch 0 Name"), "AO0");
}

TEST_F(QELXHost, RegionScanFramesOfAnIndependentWriterHoldTheRegionSamples)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    // Ten region points (3i, 2i) in a 32 x 20 frame; sample i of frame f is
    // 100 (f + 1) + i, so every element of a frame differs.
    QVariantList points, samples;
    for (int i = 0; i < 10; ++i)
        points << 3 * i << 2 * i;
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 10; ++i)
            samples << 100 * (f + 1) + i;
    const QList<ForeignProperty> user{
        {"Scan Mode", "lpwstr", "Region Scan"},
        {"Frame Width", "i4", 32},
        {"Frame Height", "i4", 20},
        {"Points in Region", "i4", 10},
        {"Scanning Ch 0 Enabled", "bool", true},
    };
    const QList<ForeignStream> streams{
        {"Region scan xy list", {ForeignStreamPart{"i", points}}},
        {"Scanning Ch0_0", {ForeignStreamPart{"h", samples}}},
    };
    const QString path = scratch.file("region.qyf");
    const ProcessResult w = writeForeignPropertyFile(path, 1200, user, {}, streams,
                                                     "5BC02769-74F0-47DF-929E-2E5D3630D9B5");
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    HRESULT openResult = E_FAIL;
    ASSERT_EQ(open(path, openResult), S_OK);
    ASSERT_EQ(openResult, S_OK);
    for (int f = 1; f <= 2; ++f) {
        const SafeArray a = readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(f)});
        ASSERT_TRUE(a);
        EXPECT_EQ(a.dims(), 1u);
        EXPECT_EQ(a.lowerBound(1), 0);
        EXPECT_EQ(a.upperBound(1), 9);
        Samples expected;
        for (int i = 0; i < 10; ++i)
            expected.push_back(std::int16_t(100 * f + i));
        EXPECT_EQ(values(a), expected) << "frame " << f;
    }
}

TEST_F(QELXHost, EpisodesSwitchStorages)
{
    FileSpec f;
    f.p.fFrameWidth = 2;
    f.p.fFrameHeight = 2;
    f.p.fScanningChsEnabled[0] = true;
    f.p.fImagingTriggerMode = ITM_TTL_EDGE_RETRIG;
    f.p.fEpisodesStartTime = "10:00,10:05,10:09";
    f.episodeCount = 3;
    f.episodes = {{{imagingName(0), frames(0, 2, 4)}},
                  {{imagingName(0), frames(0, 1, 4, 50)}},
                  {{imagingName(0), {}}}}; // an episode without frames
    const QString path = scratch.file("episodes.qyf");
    writeDataFile(path, f);
    HRESULT openResult = E_FAIL;
    ASSERT_EQ(open(path, openResult), S_OK);
    ASSERT_EQ(openResult, S_OK);
    EXPECT_EQ(parameter("Episode Count"), "3");
    EXPECT_EQ(parameter("Frame Count"), "2");
    EXPECT_EQ(parameter("Episode Start Time"), "10:00");

    auto firstPixel = [&] {
        return values(readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(1)})).at(0);
    };
    EXPECT_EQ(control->SetEpisode(2), S_OK);
    EXPECT_EQ(parameter("Frame Count"), "1");
    EXPECT_EQ(parameter("Episode Start Time"), "10:05");
    EXPECT_EQ(firstPixel(), 50);
    // Out of range, and an episode without frames: the reader stays on episode 2.
    for (LONG e : {0, 4, -7, 3})
        EXPECT_EQ(call(DISPID_QELX_SetEpisode, {Variant(e)}), S_OK);
    EXPECT_EQ(parameter("Episode Start Time"), "10:05");
    EXPECT_EQ(firstPixel(), 50);
    EXPECT_EQ(control->SetEpisode(1), S_OK);
    EXPECT_EQ(parameter("Frame Count"), "2");
    EXPECT_EQ(firstPixel(), 0);
}

// The failures of damaged or unusual files: the open's result, or the
// member's own failure for a damaged file, and never a lock left behind.
TEST_F(QELXHost, BadFilesFailCleanly)
{
    struct Case
    {
        const char *name;
        std::function<void(FileSpec &)> damage;
        HRESULT memberResult;
        HRESULT openResult;
    };
    const Case cases[] = {
        {"zero frame size", [](FileSpec &f) { f.p.fFrameWidth = 0; }, STG_E_DOCFILECORRUPT, 0},
        {"negative height", [](FileSpec &f) { f.p.fFrameHeight = -3; }, STG_E_DOCFILECORRUPT, 0},
        {"overflowing size", [](FileSpec &f) { f.p.fFrameWidth = f.p.fFrameHeight = 0x10000; },
         STG_E_DOCFILECORRUPT, 0},
        {"analog without its stream", [](FileSpec &f) { f.rootStreams.erase(analogName); },
         STG_E_FILENOTFOUND, 0},
        {"channel without its stream", [](FileSpec &f) { f.rootStreams.erase(imagingName(2)); },
         STG_E_FILENOTFOUND, 0},
        {"short analog stream", [](FileSpec &f) { f.rootStreams[analogName].resize(100); },
         STG_E_READFAULT, 0},
        {"region points beyond the list",
         [](FileSpec &f) {
             f.p.fScanMode = SM_REGIONSCAN;
             f.p.fImagingRegionPtsCount = 3;
             f.rootStreams[regionName] = QYFEncodePoints({{0, 0}, {1, 1}});
         },
         STG_E_DOCFILECORRUPT, 0},
        {"region point outside the frame",
         [](FileSpec &f) {
             f.p.fScanMode = SM_REGIONSCAN;
             f.p.fImagingRegionPtsCount = 2;
             f.rootStreams[regionName] = QYFEncodePoints({{0, 0}, {4, 1}});
         },
         STG_E_DOCFILECORRUPT, 0},
        {"region without its list",
         [](FileSpec &f) {
             f.p.fScanMode = SM_REGIONSCAN;
             f.p.fImagingRegionPtsCount = 2;
         },
         STG_E_FILENOTFOUND, 0},
        {"episodic without Episode 1",
         [](FileSpec &f) {
             f.p.fImagingTriggerMode = ITM_TTL_LEVEL_RETRIG;
             f.episodeCount = 2;
         },
         STG_E_FILENOTFOUND, 0},
        {"video enabled without its stream", [](FileSpec &f) { f.rootStreams.erase(videoName); },
         S_OK, STG_E_FILENOTFOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec spec = movieSpec();
        c.damage(spec);
        const QString path = scratch.file(QString::fromLatin1(c.name) + ".qyf");
        writeDataFile(path, spec);
        HRESULT openResult = 0x7777;
        EXPECT_EQ(open(path, openResult), c.memberResult);
        if (c.memberResult == S_OK)
            EXPECT_EQ(openResult, c.openResult);
        else
            EXPECT_EQ(openResult, 0x7fffffff); // not written
        // Nothing of a failed open stays locked.
        if (FAILED(c.memberResult)) {
            EXPECT_TRUE(canOpenExclusively(path));
            EXPECT_FALSE(readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(1)}));
        }
    }
    // The video edge case: headers and streams stay, video is reported off.
    EXPECT_EQ(parameter("Video Enabled"), "0");
    EXPECT_EQ(parameter("Video Image Count"), "2");
    EXPECT_FALSE(readArray(DISPID_QELX_ReadVideoFrame, {Variant(1)}));
    EXPECT_TRUE(readArray(DISPID_QELX_ReadFrame, {Variant(1), Variant(1)}));

    // A text file, a damaged compound file, and a file another control holds.
    const QString good = scratch.file("good.qyf");
    writeDataFile(good, movieSpec());
    QByteArray damaged = readFile(good);
    damaged.truncate(700);
    const QString broken = scratch.file("broken.qyf");
    ASSERT_TRUE(writeFile(broken, damaged));
    const QString text = scratch.file("text.qyf");
    ASSERT_TRUE(writeFile(text, "Frame Width=4\n"));
    HRESULT openResult = S_OK;
    for (const QString &path : {text, broken}) {
        EXPECT_EQ(open(path, openResult), S_OK);
        EXPECT_TRUE(FAILED(openResult)) << path.toStdString();
    }
    ComPtr<IQELX> other = create();
    ASSERT_EQ(open(good, openResult, other.get()), S_OK);
    ASSERT_EQ(openResult, S_OK);
    EXPECT_EQ(open(good, openResult), S_OK);
    EXPECT_TRUE(FAILED(openResult));
    other = nullptr; // the control goes, and with it the lock
    EXPECT_EQ(open(good, openResult), S_OK);
    EXPECT_EQ(openResult, S_OK);
}

TEST_F(QELXHost, ButtonPropertiesByDispatch)
{
    Variant v;
    ASSERT_EQ(call(DISPID_QELX_Enabled, {}, &v, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(DISPID_QELX_Enabled, {Variant(false)}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
    VARIANT_BOOL b = VARIANT_TRUE;
    ASSERT_EQ(control->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    ASSERT_EQ(call(DISPID_QELX_Enabled, {Variant(std::int32_t(1))}, nullptr, DISPATCH_PROPERTYPUT),
              S_OK);
    ASSERT_EQ(control->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    ASSERT_EQ(call(DISPID_QELX_Caption, {Variant(u"Load")}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
    BStr caption;
    ASSERT_EQ(control->get_Caption(caption.put()), S_OK);
    EXPECT_EQ(caption, u"Load");
    VARIANT_BOOL is = VARIANT_FALSE;
    EXPECT_EQ(control->ClassNameIs(BStr(u"tbutton").get(), &is), S_OK);
    EXPECT_EQ(is, VARIANT_TRUE);
    EXPECT_EQ(control->ClassNameIs(BStr(u"TEdit").get(), &is), S_OK);
    EXPECT_EQ(is, VARIANT_FALSE);
}

// The Font property hands out a font object with the standard font members;
// a font put by the host is copied into it.
TEST_F(QELXHost, FontMembersByDispid)
{
    Variant v;
    ASSERT_EQ(call(DISPID_QELX_Font, {}, &v, DISPATCH_PROPERTYGET), S_OK);
    ASSERT_EQ(v.vt, VT_DISPATCH);
    ComPtr<IDispatch> font(v.pdispVal);
    CY size{};
    size.int64 = 125000; // 12.5 points
    Variant cy;
    cy.vt = VT_CY;
    cy.cyVal = size;
    struct Case
    {
        DISPID id;
        const char16_t *name;
        Variant put;
        Variant expected;
    };
    const std::vector<Case> cases{
        {0, u"Name", Variant(u"Serif"), Variant(u"Serif")},
        {2, u"Size", cy, cy},
        {3, u"Bold", Variant(true), Variant(true)},
        {7, u"Weight", Variant(std::int32_t(650)), Variant(std::int16_t(650))},
        {3, u"Bold", Variant(std::int32_t(0)), Variant(false)},
        {7, u"Weight", Variant(std::int32_t(300)), Variant(std::int16_t(300))},
        {4, u"Italic", Variant(true), Variant(true)},
        {5, u"Underline", Variant(true), Variant(true)},
        {6, u"Strikethrough", Variant(true), Variant(true)},
        {8, u"Charset", Variant(std::int16_t(2)), Variant(std::int16_t(2))},
    };
    for (const Case &c : cases) {
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(getDispId(font.get(), c.name, &id), S_OK);
        EXPECT_EQ(id, c.id);
        std::vector<Variant> args{c.put};
        ASSERT_EQ(invoke(font.get(), c.id, DISPATCH_PROPERTYPUT, args), S_OK) << c.id;
        Variant got;
        ASSERT_EQ(invoke(font.get(), c.id, DISPATCH_PROPERTYGET, {}, &got), S_OK);
        EXPECT_EQ(got.vt, c.expected.vt) << c.id;
        EXPECT_EQ(got.toString(), c.expected.toString()) << c.id;
    }
    // A zero size and an unknown member are refused.
    CY zero{};
    Variant zeroSize;
    zeroSize.vt = VT_CY;
    zeroSize.cyVal = zero;
    std::vector<Variant> bad{zeroSize};
    EXPECT_EQ(invoke(font.get(), 2, DISPATCH_PROPERTYPUT, bad), E_INVALIDARG);
    EXPECT_EQ(invoke(font.get(), 1, DISPATCH_PROPERTYGET, {}, &v), DISP_E_MEMBERNOTFOUND);

    // Putting this font into a second control copies its members there.
    ComPtr<IQELX> other = create();
    ASSERT_TRUE(other);
    ASSERT_EQ(
        call(DISPID_QELX_Font, {Variant(font.get())}, nullptr, DISPATCH_PROPERTYPUT, other.get()),
        S_OK);
    ComPtr<IDispatch> otherFont;
    ASSERT_EQ(other->get_Font(otherFont.put()), S_OK);
    EXPECT_NE(otherFont.get(), font.get());
    Variant name;
    ASSERT_EQ(getProperty(otherFont.get(), u"Name", &name), S_OK);
    EXPECT_EQ(BStr::copyOf(name.bstrVal).str(), u"Serif");
    Variant weight;
    ASSERT_EQ(getProperty(otherFont.get(), u"Weight", &weight), S_OK);
    EXPECT_EQ(weight.iVal, 300);
    // An object that answers no font member is not a font.
    EXPECT_EQ(other->put_Font(static_cast<IDispatch *>(control.get())), E_INVALIDARG);
}

// A host without a QApplication gets no face, and no About box, but the
// control still serves data.
TEST_F(QELXHost, NoFaceWithoutAnApplication)
{
    ComPtr<IQELXWindow> window;
    ASSERT_EQ(control->QueryInterface(IQELXWindow::iid, window.putVoid()), S_OK);
    void *widget = &widget;
    const HRESULT hr = window->GetWindow(&widget);
    EXPECT_TRUE(hr == E_UNEXPECTED || hr == E_NOTIMPL) << hr;
    EXPECT_EQ(widget, nullptr);
    const HRESULT about = call(DISPID_QELX_AboutBox, {});
    EXPECT_TRUE(about == E_UNEXPECTED || about == E_NOTIMPL) << about;
    const QString path = scratch.file("movie.qyf");
    ASSERT_TRUE(writeDataFile(path, movieSpec()));
    HRESULT openResult = E_FAIL;
    ASSERT_EQ(open(path, openResult), S_OK);
    EXPECT_EQ(openResult, S_OK);
    EXPECT_EQ(parameter("Frame Count"), "3");
}

} // namespace
