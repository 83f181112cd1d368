#pragma once
// The script of the script window: seventeen sections (global code, the ten
// button procedures, six event procedures), the ten button names and six
// event flags; the templates of a new script; the combined text the engine
// runs and the line maps between it and (section, line); the QSCRPT file
// and the plain-text export. Lines count from 0; CRLF, a lone CR and a lone
// LF each end one line, as the engines count them.

#include "common/jov21.h"

#include <QByteArray>
#include <QString>

#include <array>

class TScriptModel
{
public:
    static constexpr int SectionCount = 17;
    static constexpr int ButtonCount = 10;
    static constexpr int MaxButtonName = 31;
    static constexpr int HeaderSize = 432;
    static constexpr qint32 Version = 0x00010000;

    enum class Language { VBScript, JScript };

    // A new script of the language: the templates, "Button 1" ..., flags off.
    static TScriptModel NewScript(Language language);

    std::array<QString, SectionCount> scriplets;
    std::array<QString, ButtonCount + 1> btnNames;     // 1 .. 10
    std::array<bool, SectionCount> scripletsEnabled{}; // 11 .. 16

    // The combined text: sections 1 to 16 (the non-empty ones, each with a
    // line end), then section 0; records the line counts for the maps.
    QString GetScript();
    int ScripletLineCount(int section) const;
    int ScripletLineLength(int section, int line) const;
    int ScripletCharOffset(int section, int line) const;
    // False for a negative line.
    bool CombinedLineToScriplet(int combinedLine, int *section, int *line) const;
    // The combined line of a section's line; -1 for a line the section does not have.
    int ScripletLineToCombined(int section, int line) const;
    // 0 for an empty text, else one more than its line breaks.
    static int LineCount(const QString &text);

    // The file's bytes (names cut to 31 characters, texts in Windows-1252).
    QByteArray Encode() const;
    // feOK, feBadFileType (shorter than its header, or not its signature),
    // feBadVersion (0xFFFF or less) or feUnexpectedEOF (shorter than its
    // section lengths say); the model is changed only on success.
    TFileErr Decode(const QByteArray &bytes);
    // The plain-text export: the sections, each followed by CRLF.
    QByteArray EncodeText() const;

private:
    std::array<int, SectionCount> fScripletLineCounts{};
};

// The file is replaced only once complete; message: the system's reason.
bool WriteScriptFile(const QString &path, const TScriptModel &script, QString *message);
bool WriteScriptText(const QString &path, const TScriptModel &script, QString *message);
// Script files larger than this are refused (feBadFileType) unread.
inline constexpr qint64 MaxScriptFileSize = qint64(64) << 20;
// message: "This file is not a QEL script file.", "Old script version." or the reason.
TFileErr ReadScriptFile(const QString &path, TScriptModel *script, QString *message);
