/*
 * Supplies the script editor's syntax highlighters. TVBScriptLexer drives Scintilla's built-in
 * VBScript lexer. It names the lexer's styles, supplies the keyword list and colours comments,
 * identifiers, numbers and strings, while its other styles keep QsciLexer's defaults.
 * CreateScriptLexer builds either that lexer or a QsciLexerJavaScript recoloured with the same
 * named colours. In both cases it sets the given font on every style and returns the lexer
 * parented to parent.
 */
#include "scripting/widgets/scriptlexers.h"

#include <Qsci/qscilexerjavascript.h>

#include <QColor>
#include <QFont>

namespace {

// The window's named colours.
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Olive(0x80, 0x80, 0x00);
const QColor Teal(0x00, 0x80, 0x80);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);
const QColor Fuchsia(0xFF, 0x00, 0xFF);

} // namespace

TVBScriptLexer::TVBScriptLexer(QObject *parent) : QsciLexer(parent) {}

// Names only the style numbers declared in the class; any other number gets an empty name.
QString TVBScriptLexer::description(int style) const
{
    switch (style) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case Number: return QStringLiteral("Number");
    case Keyword: return QStringLiteral("Keyword");
    case String: return QStringLiteral("String");
    case Operator: return QStringLiteral("Operator");
    case Identifier: return QStringLiteral("Identifier");
    case StringEol: return QStringLiteral("Unclosed string");
    default: return {};
    }
}

const char *TVBScriptLexer::keywords(int set) const
{
    // The lexer compares lower-case words.
    if (set != 1)
        return nullptr;
    // Only keyword set 1 is filled; any other set gets null, so Scintilla receives no words for
    // it. The words are lower case and separated by single blanks.
    return "and byref byval call case const dim do each else elseif empty end eqv erase error "
           "exit explicit false for function goto if imp in is loop mod next not nothing null on "
           "option or preserve redim resume select set step sub then to true until wend while "
           "xor";
}

// Keyword, Operator and every other unlisted style fall back to QsciLexer's default colour. An
// unclosed string shares Teal with a closed one.
QColor TVBScriptLexer::defaultColor(int style) const
{
    switch (style) {
    case Comment: return Lime;
    case Identifier: return Blue;
    case Number: return Olive;
    case String:
    case StringEol: return Teal;
    default: return QsciLexer::defaultColor(style);
    }
}

QsciLexer *CreateScriptLexer(bool vbScript, const QFont &font, QObject *parent)
{
    QsciLexer *lexer = nullptr;
    if (vbScript) {
        lexer = new TVBScriptLexer(parent);
    } else {
        auto *js = new QsciLexerJavaScript(parent);
        // The four comment styles of the JavaScript lexer all get the same colour, and so do its
        // three string styles.
        for (int style : {QsciLexerJavaScript::Comment, QsciLexerJavaScript::CommentLine,
                          QsciLexerJavaScript::CommentDoc, QsciLexerJavaScript::CommentLineDoc})
            js->setColor(Maroon, style);
        js->setColor(Navy, QsciLexerJavaScript::Identifier);
        js->setColor(Lime, QsciLexerJavaScript::Number);
        for (int style : {QsciLexerJavaScript::DoubleQuotedString,
                          QsciLexerJavaScript::SingleQuotedString,
                          QsciLexerJavaScript::UnclosedString})
            js->setColor(Fuchsia, style);
        js->setColor(Olive, QsciLexerJavaScript::Operator);
        lexer = js;
    }
    lexer->setDefaultFont(font);
    // setDefaultFont sets the fallback, and style -1 sets the font of every style, so no style
    // keeps a font of its own.
    lexer->setFont(font, -1);
    return lexer;
}
