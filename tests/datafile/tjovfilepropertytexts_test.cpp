/*
 * Checks the two ways a TJovFile turns a property name into text. PropertyNameToValue gives
 * display texts with units, symbols and the user's decimal separator, and GetPropertyValue gives
 * the stored value by its variant type. Each test sets fields of a TQYFProperties, writes them to
 * a data file through the fixture and reopens it before comparing texts. Workspaces made by
 * CreateWorkspace are compared too, and unknown or misspelt names give "No match".
 */
#include "datafile/tjovfile.h"

#include "fakejovfileui.h"
#include "testsupport.h"

#include <QLocale>

using namespace orlix::test;

namespace {

class PropertyTexts : public testing::Test
{
protected:
    // Writes p to a new numbered file and opens it. The counter gives every file its own name
    // (f1.qyf, f2.qyf, ...), so documents opened earlier in a test keep their own files. A failed
    // open is reported, but the document is still returned.
    std::unique_ptr<TJovFile> open(const TQYFProperties &p)
    {
        const QString path = dir.file(QString("f%1.qyf").arg(++count));
        writeDataFile(path, p, 1);
        auto doc = TJovFile::CreateFromFile(path, ui);
        EXPECT_TRUE(doc->OpenedOK());
        return doc;
    }
    ScratchDir dir;
    RecordingUi ui;
    int count = 0;
};

TEST_F(PropertyTexts, NamesGiveTextsWithUnits)
{
    TQYFProperties p = movieOf(4, 3);
    p.fPixelClock = 50;
    p.fMicronsPerPixel = 2;
    p.fMagnification = 1.5;
    p.fRotationAngle = 90;
    p.fIntegratorGains[0] = 2.5;
    p.fScanningChsInputRange[0] = 5;
    p.fAnalogChsEnabled[1] = true;
    p.fAnalogChsInputRange[1] = 2;
    p.fAnalogChsOffset[1] = -0.25;
    p.fAnalogChsConvFactor[1] = 1e-7;
    p.fObjectiveName = "Plan";
    auto doc = open(p);
    // Only the pixel clock changes, so the second file shows the other form of the Pixel Clock
    // text: the stored 50 reads "2.500µs" and -2 reads "160 ns".
    p.fPixelClock = -2;
    auto fast = open(p);
    // A workspace has no gain; a file reads a gain of at most 1 as 1.
    auto w = TJovFile::CreateWorkspace(4, 4, "Workspace 1", ui);

    const QString mu = QChar(0x00B5);
    const struct
    {
        TJovFile *doc;
        const char *name;
        QString text;
    } cases[] = {
        {doc.get(), "frame width", "4"},
        {doc.get(), "FRAME COUNT", "1"},
        {doc.get(), "Scan Mode", "XY Movie"},
        {doc.get(), "Created by", "tester"},
        {doc.get(), "Pixel Clock", "2.500" + mu + "s"},
        {fast.get(), "Pixel Clock", "160 ns"},
        {doc.get(), "Microns per Pixel", "2.000 " + mu + "m"},
        {doc.get(), "Magnification", "1.50x"},
        {doc.get(), "Rotation", QString("90") + QChar(0x00B0)},
        {doc.get(), "Symmmetric Y Scan", "False"},
        {doc.get(), "Objective", "Plan"},
        {doc.get(), "Integrator 0 gain", "2.5"},
        {w.get(), "Integrator 0 gain", ""},
        {doc.get(), "Scanning Ch 0 Input Range", "Bright Image"},
        {doc.get(), "Scanning Ch 0 LUT type", "Gray Scale"},
        {doc.get(), "Analog Ch 1 Enabled", "True"},
        {doc.get(), "Analog Ch 1 Input Range", QChar(0x00B1) + QString("2.00 V")},
        {doc.get(), "Analog Ch 1 Offset", "-0.25"},
        {doc.get(), "Analog Ch 1 Conversion factor", "1E-7"},
        {doc.get(), "Video Enabled", "False"},
        // Not enabled: the stored integer. Not a stack: the stored value, or none.
        {doc.get(), "Stack Interval", "No match"},
        {doc.get(), "Initial Intensity", "No match"},
        {doc.get(), "Frame Widht", "No match"},
    };
    // Names match regardless of letter case ("frame width", "FRAME COUNT") but not despite a
    // misspelling ("Frame Widht"). The stored spelling "Symmmetric Y Scan" is the one that
    // matches.
    for (const auto &c : cases)
        EXPECT_EQ(c.doc->PropertyNameToValue(c.name), c.text) << c.name;
}

TEST_F(PropertyTexts, StackAndFastStackNamesFollowTheScanMode)
{
    TQYFProperties p = movieOf(4, 3);
    p.fScanMode = SM_STACK;
    p.fStackIntervalEnabled = false;
    p.fStackInterval = 250;
    p.fStackInitialIntensity = 20;
    p.fStackFromZPosition = 1.5;
    auto stack = open(p);
    p.fStackIntervalEnabled = true;
    auto timed = open(p);
    p.fScanMode = SM_FASTSTACK;
    p.fFastStackSectionCount = 3;
    p.fFastStackInitialIntensity = 70;
    p.fFastStackFromZposition = -3;
    auto fast = open(p);
    const QString um = QString(QChar(0x00B5)) + "m";

    // With the interval not enabled, the stored integer comes back with no unit; once it is
    // enabled, " ms" is added. The shared names "Initial Intensity" and "From Z- position" read
    // the stack fields in SM_STACK and the fast-stack fields in SM_FASTSTACK.
    EXPECT_EQ(stack->PropertyNameToValue("Stack Interval"), "250"); // raw, as stored
    EXPECT_EQ(timed->PropertyNameToValue("Stack Interval"), "250 ms");
    EXPECT_EQ(stack->PropertyNameToValue("Initial Intensity"), "20%");
    EXPECT_EQ(stack->PropertyNameToValue("From Z- position"), "1.50 " + um);
    EXPECT_EQ(fast->PropertyNameToValue("Initial Intensity"), "70%");
    EXPECT_EQ(fast->PropertyNameToValue("From Z- position"), "-3.00 " + um);
    EXPECT_EQ(fast->PropertyNameToValue("Fast Stack Initial Intensity"), "70%");
}

TEST_F(PropertyTexts, StoredValuesByTheirType)
{
    TQYFProperties p = movieOf(4, 3);
    p.fMagnification = 1.25;
    p.fIntegratorGains[0] = 3;
    auto doc = open(p);
    const struct
    {
        const char *name;
        const char *text;
    } cases[] = {
        {"Frame Width", "4"},              // VT_I4
        {"Magnification", "1.25"},         // VT_R8
        {"Scanning Ch 0 Enabled", "-1"},   // VT_BOOL true
        {"Symmmetric Y Scan", "0"},        // VT_BOOL false
        {"Scan Mode", "XY Movie"},         // VT_LPWSTR
        {"Integrator 0 gain", "No match"}, // VT_I8
        {"No such name", "No match"},
    };
    // GetPropertyValue prints the stored variant: a true VT_BOOL as -1 and a false one as 0. A
    // VT_I8 value such as the integrator gain is not read and gives "No match".
    for (const auto &c : cases)
        EXPECT_EQ(doc->GetPropertyValue(c.name), c.text) << c.name;

    // For a workspace GetPropertyValue finds nothing, while PropertyNameToValue still gives the
    // frame width from its size.
    auto w = TJovFile::CreateWorkspace(4, 4, "Workspace 1", ui);
    EXPECT_EQ(w->GetPropertyValue("Frame Width"), "No match");
    EXPECT_EQ(w->PropertyNameToValue("Frame Width"), "4");
}

TEST_F(PropertyTexts, NumbersUseTheUsersDecimalSeparator)
{
    TQYFProperties p = movieOf(4, 3);
    p.fMagnification = 1.5;
    p.fMicronsPerPixel = 0.25;
    auto doc = open(p);
    // The default locale is saved before the German one is set and is put back at the end. The
    // checks are EXPECTs, which do not return, so the restore always runs and later tests keep the
    // earlier separator.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(doc->PropertyNameToValue("Magnification"), "1,50x");
    EXPECT_EQ(doc->PropertyNameToValue("Microns per Pixel"),
              "0,250 " + QString(QChar(0x00B5)) + "m");
    EXPECT_EQ(doc->GetPropertyValue("Magnification"), "1,5");
    QLocale::setDefault(previous);
}

} // namespace
