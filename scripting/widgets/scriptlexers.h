#pragma once
// The editor's highlighters: JScript through QScintilla's JavaScript lexer,
// VBScript through Scintilla's built-in "vbscript" lexer; both in the
// script window's colours and font.

#include <Qsci/qscilexer.h>

class QFont;

class TVBScriptLexer : public QsciLexer
{
public:
    // Scintilla's style numbers of the "vbscript" lexer.
    enum { Default = 0, Comment = 1, Number = 2, Keyword = 3, String = 4, Operator = 6,
           Identifier = 7, StringEol = 9 };

    explicit TVBScriptLexer(QObject *parent = nullptr);
    const char *language() const override { return "VBScript"; }
    const char *lexer() const override { return "vbscript"; }
    QString description(int style) const override;
    const char *keywords(int set) const override;
    QColor defaultColor(int style) const override;
};

// A lexer of the language with the window's colours; font for every style.
QsciLexer *CreateScriptLexer(bool vbScript, const QFont &font, QObject *parent);
