/*
 * Turns script text into the Program tree the interpreter runs, or into a ScriptError. The Lexer
 * makes one pass over the text into a token vector that always ends with an End token. The Parser
 * walks that vector by index with recursive descent, appending statements to blocks and procedures
 * and classes to the Program, and checks redefinitions as each declaration arrives. Assignments to
 * bare names are only collected while parsing; finishProcedures resolves them at the end into
 * implicit globals and locals. Every error of either stage is thrown as ParseFailure, which
 * parseProgram turns into a ScriptError.
 */
#include "platform/vbscript/vbsparser.h"

#include "platform/base/linebreaks.h"
#include "platform/vbscript/vbsbuiltins.h"
#include "platform/vbscript/vbsstack.h"
#include "platform/vbscript/vbsvalue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <unordered_set>

namespace orlix::vbscript {

// Only ASCII A-Z are lowered; every other character is kept, so names that differ only in the case
// of non-ASCII letters stay distinct.
std::u16string foldName(std::u16string_view name)
{
    std::u16string r(name);
    for (char16_t &c : r)
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
    return r;
}

// Each line runs from its start to the end that lineAt reports; the first line is always added, so
// the result is never empty.
std::vector<std::u16string> splitLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    for (std::size_t at = 0;;) {
        const orlix::lines::Line line = orlix::lines::lineAt(text, at);
        lines.emplace_back(text.substr(at, line.end - at));
        if (line.next == orlix::lines::npos)
            return lines;
        at = line.next;
    }
}

namespace {

enum class Tok : unsigned char { Ident, Number, String, Punct, EndOfLine, Colon, End };

struct Token
{
    Tok type = Tok::End;
    std::u16string text; // Ident: as written; Punct: the operator
    // The lower-cased text of an identifier, the form every keyword and name comparison uses.
    std::u16string folded;
    // The literal of a Number or String token; on an Ident, True marks a bracketed name and Empty
    // a plain one.
    Variant value;
    int line = 0;
    int column = 0;
    bool spaceBefore = false; // blanks (or the line's start) before it
};

// Thrown by Lexer and Parser alike; line and column count from 0, and redefinition errors give
// column 0.
struct ParseFailure
{
    long number;
    int line;
    int column;
};

// Identifiers start with an ASCII letter only; digits and '_' may follow.
bool isIdentStart(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isIdentChar(char16_t c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '_';
}

// The narrowest literal type: 32767 is an Integer, 32768 a Long, and anything beyond a Long a
// Double.
Variant integerLiteral(std::int64_t v)
{
    if (v >= -32768 && v <= 32767)
        return Variant(std::int16_t(v));
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Variant(std::int32_t(v));
    return Variant(double(v));
}

class Lexer
{
public:
    explicit Lexer(std::u16string_view t) : m_t(t) {}

    // Each pass records the token's position before deciding its kind; a token at a line's start
    // counts as having a blank before it.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        while (true) {
            const std::size_t before = m_pos;
            skipBlanks();
            Token tok;
            tok.spaceBefore = m_pos != before || m_pos == m_lineStart;
            tok.line = m_line;
            tok.column = int(m_pos - m_lineStart);
            if (m_pos >= m_t.size()) {
                tok.type = Tok::End;
                out.push_back(std::move(tok));
                return out;
            }
            const char16_t c = m_t[m_pos];
            // A CR LF pair, or a lone CR or LF, becomes one EndOfLine token.
            if (c == '\r' || c == '\n') {
                newline();
                tok.type = Tok::EndOfLine;
                out.push_back(std::move(tok));
                continue;
            }
            // A ' comment ends at the line break, which the next pass still turns into EndOfLine.
            if (c == '\'') {
                skipToLineEnd();
                continue;
            }
            if (c == ':') {
                ++m_pos;
                tok.type = Tok::Colon;
                out.push_back(std::move(tok));
                continue;
            }
            if (c == '"') {
                lexString(tok);
            } else if ((c >= '0' && c <= '9') ||
                       (c == '.' && m_pos + 1 < m_t.size() && m_t[m_pos + 1] >= '0' &&
                        m_t[m_pos + 1] <= '9' && !lastWasValue(out))) {
                // A '.' starts a number only when a digit follows and the previous token is no
                // name or ')': in "x = .5" it is 0.5, while after a name the dot stays a member
                // access.
                lexNumber(tok);
            } else if (c == '&' && m_pos + 1 < m_t.size() &&
                       (m_t[m_pos + 1] == 'h' || m_t[m_pos + 1] == 'H' || m_t[m_pos + 1] == 'o' ||
                        m_t[m_pos + 1] == 'O' || (m_t[m_pos + 1] >= '0' && m_t[m_pos + 1] <= '7'))) {
                // &H and &O start hexadecimal and octal numbers, and & followed by 0-7 is octal as
                // well; any other & is the concatenation operator.
                lexRadix(tok);
            } else if (c == '#') {
                lexDate(tok);
            } else if (isIdentStart(c) || c == '[') {
                lexIdent(tok);
                // Rem starts a comment, as ' does.
                if (tok.folded == u"rem") {
                    skipToLineEnd();
                    continue;
                }
                // A line continuation: "_" at the end of a line.
            } else if (c == '_' && restOfLineBlank(m_pos + 1)) {
                // A trailing '_' joins the next line to this statement: no EndOfLine is emitted,
                // but the line count still advances so later positions stay right.
                ++m_pos;
                skipBlanks();
                if (m_pos < m_t.size())
                    newline();
                continue;
            } else {
                lexPunct(tok);
            }
            out.push_back(std::move(tok));
        }
    }

private:
    // The column is the current position's offset within its line.
    [[noreturn]] void fail(long n) { throw ParseFailure{n, m_line, int(m_pos - m_lineStart)}; }

    // Whether the last token can end a value, after which a '.' must be a member access.
    static bool lastWasValue(const std::vector<Token> &out)
    {
        if (out.empty())
            return false;
        const Token &t = out.back();
        return t.type == Tok::Ident || (t.type == Tok::Punct && t.text == u")");
    }

    // True at the text's end as well as before a line break.
    bool restOfLineBlank(std::size_t p) const
    {
        while (p < m_t.size() && (m_t[p] == ' ' || m_t[p] == '\t'))
            ++p;
        return p >= m_t.size() || m_t[p] == '\r' || m_t[p] == '\n';
    }

    void skipBlanks()
    {
        // U+00A0 counts as a blank here too.
        while (m_pos < m_t.size() && (m_t[m_pos] == ' ' || m_t[m_pos] == '\t' || m_t[m_pos] == 0xA0))
            ++m_pos;
    }
    void skipToLineEnd()
    {
        while (m_pos < m_t.size() && m_t[m_pos] != '\r' && m_t[m_pos] != '\n')
            ++m_pos;
    }
    void newline()
    {
        // CR LF is consumed as one break; m_lineStart then marks the next line's first character,
        // from which columns are counted.
        if (m_t[m_pos] == '\r' && m_pos + 1 < m_t.size() && m_t[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
        m_lineStart = m_pos;
    }

    void lexString(Token &tok)
    {
        ++m_pos;
        std::u16string s;
        while (true) {
            // A string may not run past its line.
            if (m_pos >= m_t.size() || m_t[m_pos] == '\r' || m_t[m_pos] == '\n')
                fail(vbeUnterminatedString);
            if (m_t[m_pos] == '"') {
                // A doubled quote stands for one quote: "a""b" is a"b.
                if (m_pos + 1 < m_t.size() && m_t[m_pos + 1] == '"') {
                    s.push_back('"');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            s.push_back(m_t[m_pos++]);
        }
        tok.type = Tok::String;
        tok.value = Variant(s);
    }

    // The digits are copied into an ASCII buffer and converted once by strtod.
    void lexNumber(Token &tok)
    {
        std::string digits;
        bool real = false;
        while (m_pos < m_t.size() && m_t[m_pos] >= '0' && m_t[m_pos] <= '9')
            digits.push_back(char(m_t[m_pos++]));
        if (m_pos < m_t.size() && m_t[m_pos] == '.') {
            real = true;
            digits.push_back('.');
            ++m_pos;
            while (m_pos < m_t.size() && m_t[m_pos] >= '0' && m_t[m_pos] <= '9')
                digits.push_back(char(m_t[m_pos++]));
        }
        // The exponent is taken only when a digit follows the e and its optional sign; in "1e" the
        // e stays and the check below fails.
        if (m_pos < m_t.size() && (m_t[m_pos] == 'e' || m_t[m_pos] == 'E')) {
            std::size_t p = m_pos + 1;
            if (p < m_t.size() && (m_t[p] == '+' || m_t[p] == '-'))
                ++p;
            if (p < m_t.size() && m_t[p] >= '0' && m_t[p] <= '9') {
                real = true;
                digits.push_back('e');
                for (std::size_t q = m_pos + 1; q < p; ++q)
                    digits.push_back(char(m_t[q]));
                m_pos = p;
                while (m_pos < m_t.size() && m_t[m_pos] >= '0' && m_t[m_pos] <= '9')
                    digits.push_back(char(m_t[m_pos++]));
            }
        }
        // A number may not run straight into a name: "12abc" fails.
        if (m_pos < m_t.size() && isIdentChar(m_t[m_pos]))
            fail(vbeExpEndOfStatement);
        tok.type = Tok::Number;
        const double d = std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(d))
            fail(vbeInvalidNumber);
        // Whole numbers up to a Long's maximum get integerLiteral's type; "3000000000", "1.0" and
        // "1e2" stay Double.
        if (!real && d <= 2147483647.0)
            tok.value = integerLiteral(std::int64_t(d));
        else
            tok.value = Variant(d);
    }

    // A date literal: #1/31/2020#, #2020-01-31 13:45#, on one line.
    void lexDate(Token &tok)
    {
        // The closing # must lie on the same line; what lies between is handed to
        // parseDateLiteral.
        const std::size_t end = m_t.find(u'#', m_pos + 1);
        const std::size_t eol = m_t.find_first_of(u"\r\n", m_pos + 1);
        if (end == std::u16string_view::npos || (eol != std::u16string_view::npos && eol < end))
            fail(vbeSyntax);
        double d = 0;
        if (!parseDateLiteral(m_t.substr(m_pos + 1, end - m_pos - 1), d))
            fail(vbeSyntax);
        m_pos = end + 1;
        tok.type = Tok::Number;
        tok.value = makeDate(d);
    }

    void lexRadix(Token &tok)
    {
        // run() checked that a character follows the &, so the prefix test below stays in bounds.
        ++m_pos; // &
        int base = 8;
        if (m_t[m_pos] == 'h' || m_t[m_pos] == 'H') {
            base = 16;
            ++m_pos;
        } else if (m_t[m_pos] == 'o' || m_t[m_pos] == 'O') {
            ++m_pos;
        }
        std::uint64_t v = 0;
        int n = 0;
        while (m_pos < m_t.size()) {
            const int d = hexDigitValue(m_t[m_pos]);
            // A digit beyond the base ends the number: "&O78" reads as 7 and leaves the 8 to the
            // next token.
            if (d < 0 || d >= base)
                break;
            v = v * unsigned(base) + unsigned(d);
            // More than 32 bits fails, so &H100000000 is an invalid number.
            if (v > 0xFFFFFFFFu)
                fail(vbeInvalidNumber);
            ++m_pos;
            ++n;
        }
        if (n == 0)
            fail(vbeSyntax);
        bool forceLong = false;
        // A trailing & forces a Long.
        if (m_pos < m_t.size() && m_t[m_pos] == '&') {
            forceLong = true;
            ++m_pos;
        }
        tok.type = Tok::Number;
        // Up to 16 bits the bits become an Integer: &HFFFF is -1, while &HFFFF& is 65535 and
        // &H10000 is 65536 as Longs; &HFFFFFFFF is the Long -1.
        if (!forceLong && v <= 0xFFFF)
            tok.value = Variant(std::int16_t(std::uint16_t(v)));
        else
            tok.value = Variant(std::int32_t(std::uint32_t(v)));
    }

    void lexIdent(Token &tok)
    {
        tok.type = Tok::Ident;
        // A bracketed name takes any characters up to ] on the same line; its value marks it, so
        // isWord and isName never treat it as a keyword.
        if (m_t[m_pos] == '[') {
            const std::size_t start = ++m_pos;
            while (m_pos < m_t.size() && m_t[m_pos] != ']' && m_t[m_pos] != '\r' && m_t[m_pos] != '\n')
                ++m_pos;
            if (m_pos >= m_t.size() || m_t[m_pos] != ']')
                fail(vbeExpIdent);
            tok.text = std::u16string(m_t.substr(start, m_pos - start));
            ++m_pos;
            tok.folded = u"[" + foldName(tok.text); // never a keyword
            tok.folded.erase(0, 1);
            tok.value = Variant(true); // marks a bracketed name
            return;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_t.size() && isIdentChar(m_t[m_pos]))
            ++m_pos;
        tok.text = std::u16string(m_t.substr(start, m_pos - start));
        tok.folded = foldName(tok.text);
    }

    void lexPunct(Token &tok)
    {
        tok.type = Tok::Punct;
        const char16_t c = m_t[m_pos];
        const char16_t n = m_pos + 1 < m_t.size() ? m_t[m_pos + 1] : 0;
        // Two-character comparisons; "=<" and "=>" are stored as "<=" and ">=".
        if ((c == '<' && (n == '>' || n == '=')) || (c == '>' && n == '=') ||
            (c == '=' && (n == '<' || n == '>'))) {
            tok.text = {c, n};
            if (tok.text == u"=<")
                tok.text = u"<=";
            if (tok.text == u"=>")
                tok.text = u">=";
            m_pos += 2;
            return;
        }
        switch (c) {
        case '+': case '-': case '*': case '/': case '\\': case '^': case '&': case '=':
        case '<': case '>': case '(': case ')': case ',': case '.':
            tok.text = {c};
            ++m_pos;
            return;
        // Any other character is an invalid character.
        default:
            fail(vbeInvalidChar);
        }
    }

    std::u16string_view m_t;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    int m_line = 0;
};

// Words that isName refuses unless bracketed; stop, error, resume, explicit, preserve and default
// are absent and are recognised only by where they stand.
const std::unordered_set<std::u16string> &reserved()
{
    static const std::unordered_set<std::u16string> words = {
        u"and", u"byref", u"byval", u"call", u"case", u"class", u"const", u"dim", u"do",
        u"each", u"else", u"elseif", u"empty", u"end", u"eqv", u"erase", u"exit", u"false",
        u"for", u"function", u"get", u"goto", u"if", u"imp", u"in", u"is", u"let", u"loop",
        u"me", u"mod", u"new", u"next", u"not", u"nothing", u"null", u"on", u"option", u"or",
        u"private", u"property", u"public", u"redim", u"select", u"set", u"step", u"sub",
        u"then", u"to", u"true", u"until", u"wend", u"while", u"with", u"xor",
    };
    return words;
}

class Parser
{
public:
    // Expects the lexer's tokens, which end with End; peek and next never move past that last
    // token, so reading beyond the text keeps seeing End.
    Parser(std::vector<Token> toks, Program &prog) : m_toks(std::move(toks)), m_prog(prog) {}

    // At the top level a Sub or Function, with Public or Private allowed before it, becomes a
    // procedure, Class a class, and everything else global code; every item must be followed by a
    // statement end.
    void parseAll()
    {
        skipSeparators();
        while (!at(Tok::End)) {
            if (isWord(u"sub") || isWord(u"function") ||
                ((isWord(u"public") || isWord(u"private")) &&
                 (peekWord(1, u"sub") || peekWord(1, u"function")))) {
                parseProcedure();
            } else if (isWord(u"class")) {
                parseClass();
            } else {
                parseStatement(m_prog.global, true);
            }
            endStatement();
            skipSeparators();
        }
        finishProcedures();
    }

    void allowMe(bool allow) { m_allowMe = allow; }

    // For evaluating a lone expression: the whole text must be that one expression.
    ExprPtr parseOnlyExpression()
    {
        skipSeparators();
        ExprPtr e = parseExpr();
        skipSeparators();
        if (!at(Tok::End))
            fail(vbeExpEndOfStatement);
        return e;
    }

private:
    // ---- tokens ----
    const Token &cur() const { return m_toks[m_i]; }
    // Clamped to the last token, End.
    const Token &peek(std::size_t k) const
    {
        return m_toks[std::min(m_i + k, m_toks.size() - 1)];
    }
    bool at(Tok t) const { return cur().type == t; }
    // Keywords must be unbracketed: [end] is a name, never End.
    bool isWord(std::u16string_view w) const
    {
        return cur().type == Tok::Ident && cur().value.vt == VT_EMPTY && cur().folded == w;
    }
    bool peekWord(std::size_t k, std::u16string_view w) const
    {
        return peek(k).type == Tok::Ident && peek(k).folded == w;
    }
    bool isPunct(std::u16string_view p) const { return cur().type == Tok::Punct && cur().text == p; }
    // Inside a one-line If, Else also ends a statement.
    bool atStatementEnd() const
    {
        return at(Tok::EndOfLine) || at(Tok::Colon) || at(Tok::End) ||
               (m_oneLineIf > 0 && isWord(u"else"));
    }
    void next()
    {
        if (m_i + 1 < m_toks.size())
            ++m_i;
    }
    // The position is the current token's.
    [[noreturn]] void fail(long n) const { throw ParseFailure{n, cur().line, cur().column}; }
    void expectWord(std::u16string_view w, long err)
    {
        if (!isWord(w))
            fail(err);
        next();
    }
    void expectPunct(std::u16string_view p, long err)
    {
        if (!isPunct(p))
            fail(err);
        next();
    }
    void skipSeparators()
    {
        while (at(Tok::EndOfLine) || at(Tok::Colon))
            next();
    }
    // Items separated by commas: each() parses one.
    template <class F> void commaList(F each)
    {
        while (true) {
            each();
            if (!isPunct(u","))
                return;
            next();
        }
    }
    void endStatement()
    {
        if (!atStatementEnd())
            fail(vbeExpEndOfStatement);
    }
    bool isName() const
    {
        return cur().type == Tok::Ident &&
               (cur().value.vt != VT_EMPTY || !reserved().count(cur().folded));
    }
    // Consumes the name and returns its folded form; spelled receives the text as written.
    std::u16string takeName(std::u16string *spelled = nullptr)
    {
        if (!isName())
            fail(vbeExpIdent);
        std::u16string n = cur().folded;
        if (spelled)
            *spelled = cur().text;
        next();
        return n;
    }

    // Every step into a nested expression or block: its depth is bound by
    // what is left of the stack, not by a count.
    struct Depth
    {
        // Compares against the stack guard taken when the Parser was made, so deep nesting fails
        // as Out of stack space instead of overflowing.
        Depth(Parser &p)
        {
            if (stackExhausted(p.m_stackLimit))
                p.fail(vbeOutOfStack);
        }
    };

    // ---- expressions ----
    ExprPtr make(ExprKind k)
    {
        // The position comes from the current token, so it is made before that token is consumed.
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->line = cur().line;
        e->column = cur().column;
        return e;
    }
    // The position comes from the left operand; depth counts how deep the left-nested chain goes,
    // and past kShortChain the node becomes Operators so the interpreter evaluates it by a loop.
    ExprPtr binary(Op op, ExprPtr a, ExprPtr b)
    {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->line = a->line;
        e->column = a->column;
        e->depth = a->depth + 1;
        if (e->depth > kShortChain)
            e->kind = ExprKind::Operators;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }
    void deeper(Expr &outer, const Expr &inner)
    {
        outer.depth = inner.depth + 1;
    }

    ExprPtr parseExpr()
    {
        Depth d(*this);
        return parseBinary(0);
    }

    // Binary operators from the loosest to the tightest binding; Not sits
    // between And and the comparisons, the signs below the products.
    static constexpr int kNotLevel = 5;
    static constexpr int kUnaryLevel = 12;
    Op operatorAt(int level) const
    {
        // The index is the level, from 0 (Imp) to 11 (* and /); level 5 is empty because Not is
        // parsed there, and Is is matched as a word among the comparisons.
        static const std::vector<std::vector<std::pair<std::u16string_view, Op>>> levels = {
            {{u"imp", Op::Imp}},
            {{u"eqv", Op::Eqv}},
            {{u"xor", Op::Xor}},
            {{u"or", Op::Or}},
            {{u"and", Op::And}},
            {},
            {{u"=", Op::Eq}, {u"<>", Op::Ne}, {u"<", Op::Lt}, {u">", Op::Gt}, {u"<=", Op::Le},
             {u">=", Op::Ge}, {u"is", Op::Is}},
            {{u"&", Op::Concat}},
            {{u"+", Op::Add}, {u"-", Op::Sub}},
            {{u"mod", Op::Mod}},
            {{u"\\", Op::IntDiv}},
            {{u"*", Op::Mul}, {u"/", Op::Div}},
        };
        for (const auto &[text, op] : levels[std::size_t(level)])
            if (isPunct(text) || isWord(text))
                return op;
        return Op::None;
    }
    ExprPtr parseBinary(int level)
    {
        if (level == kNotLevel)
            return parseNot();
        if (level == kUnaryLevel)
            return parseUnary();
        // Left-associative: "a - b - c" is (a - b) - c.
        ExprPtr l = parseBinary(level + 1);
        for (Op op = operatorAt(level); op != Op::None; op = operatorAt(level)) {
            next();
            l = binary(op, std::move(l), parseBinary(level + 1));
        }
        return l;
    }
    ExprPtr parseNot()
    {
        // Not binds looser than the comparisons: "Not a = b" is Not (a = b), and "Not Not x"
        // nests.
        if (isWord(u"not")) {
            Depth d(*this);
            ExprPtr e = make(ExprKind::Unary);
            e->op = Op::Not;
            next();
            e->a = parseNot();
            return e;
        }
        return parseBinary(kNotLevel + 1);
    }
    // A sign before what operand() parses: "-" negates it, "+" leaves it.
    template <class F> ExprPtr signedOperand(F operand)
    {
        // The sign is consumed in either case; for "+" the Unary made here is dropped and the
        // operand returned as it is.
        Depth d(*this);
        const bool neg = isPunct(u"-");
        ExprPtr e = make(ExprKind::Unary);
        next();
        ExprPtr o = operand();
        if (!neg)
            return o;
        e->op = Op::Neg;
        e->a = std::move(o);
        return e;
    }
    ExprPtr parseUnary()
    {
        // Signs bind looser than ^ but tighter than * and /: "-2 ^ 2" is -(2 ^ 2), and "-a * b" is
        // (-a) * b.
        if (isPunct(u"-") || isPunct(u"+"))
            return signedOperand([this] { return parseUnary(); });
        return parsePow();
    }
    ExprPtr parsePow()
    {
        ExprPtr l = parsePrimary();
        // Left-associative: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2. Only "-" may come before an exponent, and
        // it applies to one primary.
        while (isPunct(u"^")) {
            next();
            // The exponent may carry a sign: 2 ^ -1.
            ExprPtr r;
            if (isPunct(u"-")) {
                Depth d(*this);
                r = make(ExprKind::Unary);
                r->op = Op::Neg;
                next();
                r->a = parsePrimary();
            } else {
                r = parsePrimary();
            }
            l = binary(Op::Pow, std::move(l), std::move(r));
        }
        return l;
    }

    // Consumes the current token.
    ExprPtr constant(Variant v)
    {
        ExprPtr e = make(ExprKind::Constant);
        e->value = std::move(v);
        next();
        return e;
    }

    ExprPtr parsePrimary()
    {
        Depth d(*this);
        if (at(Tok::Number) || at(Tok::String))
            return constant(cur().value);
        if (isPunct(u"(")) {
            next();
            ExprPtr e = parseExpr();
            expectPunct(u")", vbeExpRParen);
            // A parenthesised expression is a value, never a reference.
            if (e->kind == ExprKind::Access) {
                // Once wrapped the expression is no Access, so (x) passed as an argument gives the
                // procedure a value and not the variable.
                ExprPtr u = std::make_unique<Expr>();
                u->kind = ExprKind::Unary;
                u->op = Op::None;
                u->line = e->line;
                u->column = e->column;
                u->a = std::move(e);
                return u;
            }
            return e;
        }
        // These literal words count only unbracketed; Nothing is a null object, and New takes a
        // class name.
        if (cur().type == Tok::Ident && cur().value.vt == VT_EMPTY) {
            const std::u16string &w = cur().folded;
            if (w == u"true")
                return constant(Variant(true));
            if (w == u"false")
                return constant(Variant(false));
            if (w == u"empty")
                return constant(Variant());
            if (w == u"null") {
                Variant v;
                v.vt = VT_NULL;
                return constant(std::move(v));
            }
            if (w == u"nothing")
                return constant(Variant(static_cast<IDispatch *>(nullptr)));
            if (w == u"new") {
                ExprPtr e = make(ExprKind::New);
                next();
                e->name = takeName(&e->spelled);
                return e;
            }
        }
        if (isName() || isWord(u"me") || isPunct(u"."))
            return parseChain(false);
        fail(vbeExpExpression);
    }

    void parseArgs(std::vector<ExprPtr> &args, std::u16string_view close)
    {
        // Arguments up to a closing ")" (close non-empty) or the statement's end.
        if (!close.empty() && isPunct(close))
            return;
        // An omitted argument is a null entry: "f(1,,3)" gives 1, null, 3; "f(1,)" gives 1, null;
        // "f()" gives none; without parentheses "S , 2" gives null, 2.
        while (true) {
            if (isPunct(u",")) {
                args.push_back(nullptr);
                next();
                continue;
            }
            if ((!close.empty() && isPunct(close)) || (close.empty() && atStatementEnd())) {
                args.push_back(nullptr);
                return;
            }
            args.push_back(parseExpr());
            if (isPunct(u",")) {
                next();
                if ((!close.empty() && isPunct(close)) || (close.empty() && atStatementEnd()))
                    args.push_back(nullptr);
                else
                    continue;
            }
            return;
        }
    }

    // Index of the token after the ")" matching the "(" at m_i.
    std::size_t afterMatchingParen() const
    {
        // Stops at the statement's end: an unclosed "(" yields the index of the token that ends
        // the statement.
        int depth = 0;
        for (std::size_t k = m_i; k < m_toks.size(); ++k) {
            const Token &t = m_toks[k];
            if (t.type == Tok::Punct && t.text == u"(")
                ++depth;
            else if (t.type == Tok::Punct && t.text == u")" && --depth == 0)
                return k + 1;
            else if (t.type == Tok::EndOfLine || t.type == Tok::End || t.type == Tok::Colon)
                return k;
        }
        return m_toks.size() - 1;
    }

    // name(args).member(args)...; statementArgs: a "(" after the last name
    // is left for the call statement's arguments.
    ExprPtr parseChain(bool statementArgs)
    {
        ExprPtr e;
        // A chain starts with .member (inside With), Me, or a name; .member outside any With
        // fails.
        if (isPunct(u".")) {
            // .member inside a With block: the block's object comes first.
            if (m_withDepth == 0)
                fail(vbeSyntax);
            e = make(ExprKind::With);
            // The innermost With, counting from 0 for the outermost.
            e->index = m_withDepth - 1;
        } else if (isWord(u"me")) {
            // Me is allowed in a class's procedure, or anywhere once allowMe was set.
            if (!m_allowMe && (!m_proc || !m_proc->cls))
                fail(vbeInvalidMe);
            e = make(ExprKind::Me);
            next();
        } else {
            e = make(ExprKind::Access);
            e->name = takeName(&e->spelled);
        }
        // Each pass extends the chain by an argument list or a member; inside With, "Foo .Bar"
        // ends the chain so that .Bar becomes Foo's argument, while "Foo.Bar" is a member.
        while (true) {
            Depth d(*this);
            // Inside With, "name .member" passes .member as an argument.
            if (isPunct(u".") && cur().spaceBefore && m_withDepth > 0 && e->kind != ExprKind::With)
                return e;
            if (isPunct(u"(")) {
                // In a call statement without parentheses, "Foo (1), 2" leaves "(1)" for the
                // argument list, while "Foo(1).Bar" and "Foo(1)(2)" go on as one chain.
                if (statementArgs) {
                    const std::size_t after = afterMatchingParen();
                    const Token &t = m_toks[after];
                    const bool continues =
                        t.type == Tok::Punct && (t.text == u"." || t.text == u"(");
                    if (!continues)
                        return e;
                }
                // A second list, or a list after a root that is not a name, becomes a new nameless
                // Access whose base is the chain so far.
                if (e->hasArgList || e->kind != ExprKind::Access) {
                    // f(1)(2), Me(1): index the result
                    ExprPtr outer = make(ExprKind::Access);
                    deeper(*outer, *e);
                    outer->a = std::move(e);
                    outer->name.clear();
                    e = std::move(outer);
                }
                next();
                e->hasArgList = true;
                parseArgs(e->args, u")");
                expectPunct(u")", vbeExpRParen);
                continue;
            }
            if (isPunct(u".")) {
                next();
                // After '.', any identifier is accepted, reserved words included: obj.End is a
                // member.
                if (cur().type != Tok::Ident)
                    fail(vbeExpIdent);
                ExprPtr m = make(ExprKind::Access);
                m->spelled = cur().text;
                m->name = cur().folded;
                next();
                deeper(*m, *e);
                m->a = std::move(e);
                e = std::move(m);
                continue;
            }
            return e;
        }
    }

    // ---- statements ----
    // A name is declared once in its scope: a procedure's variables and
    // constants beside its own name and parameters, the global ones beside
    // the procedures.
    void addDeclared(const std::u16string &name, bool atTop, const Token &nameToken)
    {
        const auto redefined = [&] { throw ParseFailure{vbeNameRedefined, nameToken.line, 0}; };
        // In a procedure the slot table already holds its own name and its parameters, so a Dim or
        // Const of either fails.
        if (m_proc) {
            if (m_proc->slots.count(name))
                redefined();
            m_proc->slots.emplace(name, int(m_proc->slotNames.size()));
            m_proc->slotNames.push_back(name);
            return;
        }
        // A global clashes with earlier global Dim and Const and with procedures seen so far; a
        // procedure declared later checks m_globalDeclared itself.
        if (!m_globalDeclared.insert(name).second || hasProcedure(name))
            redefined();
        // Only declarations at the top level, not those in blocks of global code, are listed in
        // globalNames.
        if (atTop)
            m_prog.globalNames.push_back(name);
    }
    bool hasProcedure(const std::u16string &name) const
    {
        return std::any_of(m_prog.procedures.begin(), m_prog.procedures.end(),
                           [&](const auto &p) { return p->name == name; });
    }

    void noteAssigned(const Expr &target)
    {
        // Only a bare name without a base counts, with or without arguments: "x = 1" and "x(2) =
        // 1" are noted, "o.x = 1" is not; the owner is null in global code.
        if (target.kind == ExprKind::Access && !target.a && !target.name.empty())
            m_assigned.push_back({m_proc, target.name});
    }

    std::unique_ptr<Stmt> newStmt(StmtKind k)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = cur().line;
        return s;
    }

    void parseBlockUntil(Block &body, const std::function<bool()> &isEnd, long missing)
    {
        Depth d(*this);
        while (true) {
            skipSeparators();
            // The text ending before the block's end word reports missing; the end word itself is
            // left for the caller to consume.
            if (at(Tok::End))
                fail(missing);
            if (isEnd())
                return;
            parseStatement(body, false);
            endStatement();
        }
    }

    void parseStatement(Block &out, bool top)
    {
        Depth depth(*this);
        // explicit is not reserved, so it is compared by its folded text.
        if (isWord(u"option")) {
            next();
            if (!(cur().type == Tok::Ident && cur().folded == u"explicit"))
                fail(vbeExpIdent);
            next();
            m_prog.optionExplicit = true;
            return;
        }
        if (isWord(u"public") || isWord(u"private")) {
            // Public and Private are refused inside a procedure.
            if (m_proc)
                fail(vbeExpStatement);
            next();
            if (isWord(u"const"))
                return parseConst(out, top);
            return parseDimList(out, top);
        }
        if (isWord(u"dim")) {
            next();
            return parseDimList(out, top);
        }
        if (isWord(u"const")) {
            next();
            return parseConst(out, top);
        }
        if (isWord(u"redim"))
            return parseReDim(out);
        // Erase takes one chain and is not noted as an assignment.
        if (isWord(u"erase")) {
            auto s = newStmt(StmtKind::Erase);
            next();
            DimItem item;
            item.target = parseChain(false);
            s->items.push_back(std::move(item));
            out.push_back(std::move(s));
            return;
        }
        if (isWord(u"set")) {
            auto s = newStmt(StmtKind::Set);
            next();
            s->target = parseChain(false);
            expectPunct(u"=", vbeExpEqual);
            s->value = parseExpr();
            noteAssigned(*s->target);
            out.push_back(std::move(s));
            return;
        }
        // Let is optional and leaves no trace in the tree.
        if (isWord(u"let"))
            next();
        if (isWord(u"call")) {
            auto s = newStmt(StmtKind::Call);
            next();
            s->target = parseChain(false);
            out.push_back(std::move(s));
            return;
        }
        if (isWord(u"if"))
            return parseIf(out);
        if (isWord(u"select"))
            return parseSelect(out);
        if (isWord(u"for"))
            return parseFor(out);
        if (isWord(u"do"))
            return parseDo(out);
        if (isWord(u"while"))
            return parseWhile(out);
        if (isWord(u"exit"))
            return parseExit(out);
        if (isWord(u"on")) {
            auto s = newStmt(StmtKind::OnErrorResume);
            next();
            if (!(cur().type == Tok::Ident && cur().folded == u"error"))
                fail(vbeSyntax);
            next();
            if (cur().type == Tok::Ident && cur().folded == u"resume") {
                next();
                expectWord(u"next", vbeSyntax);
            } else if (isWord(u"goto")) {
                next();
                // Only the Integer literal 0 is accepted after On Error GoTo.
                if (!(at(Tok::Number) && cur().value.vt == VT_I2 && cur().value.iVal == 0))
                    fail(vbeSyntax);
                next();
                s->kind = StmtKind::OnErrorGoto0;
            } else {
                fail(vbeSyntax);
            }
            out.push_back(std::move(s));
            return;
        }
        if (isWord(u"with")) {
            auto s = newStmt(StmtKind::With);
            next();
            s->value = parseExpr();
            // The depth is raised while the body is parsed so that .member is valid inside it, and
            // lowered before End With is consumed.
            ++m_withDepth;
            parseBlockUntil(s->body, [&] { return isWord(u"end"); }, vbeExpEnd);
            --m_withDepth;
            next();
            expectWord(u"with", vbeExpWith);
            out.push_back(std::move(s));
            return;
        }
        // Stop is a statement only when nothing follows it in its statement, so a variable named
        // stop can still be assigned.
        if (cur().type == Tok::Ident && cur().folded == u"stop" && cur().value.vt == VT_EMPTY &&
            (peek(1).type == Tok::EndOfLine || peek(1).type == Tok::Colon || peek(1).type == Tok::End ||
             (m_oneLineIf > 0 && peekWord(1, u"else")))) {
            out.push_back(newStmt(StmtKind::Stop));
            next();
            return;
        }
        if (isWord(u"loop"))
            fail(vbeLoopWithoutDo);
        if (isWord(u"next"))
            fail(vbeUnexpectedNext);
        if (isWord(u"property"))
            fail(vbeMustBeInClass);
        if (isWord(u"sub") || isWord(u"function")) {
            // Procedures only at the top level or in a class.
            fail(vbeSyntax);
        }
        if (isWord(u"class"))
            fail(vbeSyntax);
        // A chain followed by "=" is an assignment, so "a = b" as a statement never parses as a
        // comparison; anything else is a call.
        if (isName() || isWord(u"me") || isPunct(u".")) {
            auto s = newStmt(StmtKind::Assign);
            const std::size_t start = m_i;
            ExprPtr chain = parseChain(false);
            if (isPunct(u"=")) {
                next();
                s->target = std::move(chain);
                s->value = parseExpr();
                noteAssigned(*s->target);
                out.push_back(std::move(s));
                return;
            }
            s->kind = StmtKind::Call;
            if (atStatementEnd()) {
                // A call statement may not put several arguments in parentheses: "Foo(1, 2)"
                // fails.
                if (chain->hasArgList && chain->args.size() > 1)
                    fail(vbeParensOnSub);
                // name (x): the parentheses make x a value, never a reference.
                if (chain->hasArgList && chain->args.size() == 1 && chain->args[0] &&
                    chain->args[0]->kind == ExprKind::Access) {
                    ExprPtr u = std::make_unique<Expr>();
                    u->kind = ExprKind::Unary;
                    u->op = Op::None;
                    u->line = chain->args[0]->line;
                    u->depth = chain->args[0]->depth + 1;
                    u->a = std::move(chain->args[0]);
                    chain->args[0] = std::move(u);
                }
                s->target = std::move(chain);
                out.push_back(std::move(s));
                return;
            }
            // name arg, arg: the arguments follow without parentheses.
            m_i = start;
            // Reparses from the chain's start, this time leaving a trailing "(...)" to the
            // argument list: "Foo (1), 2" calls Foo with (1) and 2.
            chain = parseChain(true);
            // A chain that still ends in its own argument list, as in "f(1)(2) x", takes no
            // further arguments.
            if (chain->hasArgList)
                fail(vbeExpEndOfStatement);
            parseArgs(chain->args, {});
            chain->hasArgList = !chain->args.empty();
            if (!atStatementEnd())
                fail(vbeExpEndOfStatement);
            s->target = std::move(chain);
            out.push_back(std::move(s));
            return;
        }
        fail(vbeExpStatement);
    }

    void parseDimList(Block &out, bool top)
    {
        auto s = newStmt(StmtKind::Dim);
        commaList([&] {
            DimItem item;
            const Token nameToken = cur();
            item.name = takeName();
            if (isPunct(u"(")) {
                next();
                item.isArray = true;
                // Bounds must be number literals: "Dim a(3, 4)" is fixed, "Dim a()" is a dynamic
                // array without bounds, and "Dim a(-1)" fails because - is no Number token.
                if (!isPunct(u")")) {
                    commaList([&] {
                        if (!at(Tok::Number))
                            fail(vbeExpInteger);
                        item.bounds.push_back(constant(cur().value));
                    });
                }
                expectPunct(u")", vbeExpRParen);
            }
            addDeclared(item.name, top, nameToken);
            s->items.push_back(std::move(item));
        });
        out.push_back(std::move(s));
    }

    void parseConst(Block &out, bool top)
    {
        auto s = newStmt(StmtKind::Const);
        commaList([&] {
            DimItem item;
            const Token nameToken = cur();
            item.name = takeName();
            expectPunct(u"=", vbeExpEqual);
            // The constant's value is kept as the item's only bound.
            item.bounds.push_back(parseConstValue());
            addDeclared(item.name, top, nameToken);
            s->items.push_back(std::move(item));
        });
        out.push_back(std::move(s));
    }

    // A constant's value is a literal: a number or date (signs before it
    // allowed), a string, True, False, Empty, Null or Nothing.
    ExprPtr parseConstValue()
    {
        // Signs may stack before a number: "- -5" is accepted, "-True" is not.
        if (isPunct(u"-") || isPunct(u"+")) {
            return signedOperand([this] {
                if (!isPunct(u"-") && !isPunct(u"+") && !at(Tok::Number))
                    fail(vbeExpLiteral);
                return parseConstValue();
            });
        }
        if (at(Tok::Number) || at(Tok::String))
            return constant(cur().value);
        static const std::u16string_view words[] = {u"true", u"false", u"empty", u"null",
                                                    u"nothing"};
        if (cur().type == Tok::Ident && cur().value.vt == VT_EMPTY &&
            std::find(std::begin(words), std::end(words), cur().folded) != std::end(words))
            return parsePrimary();
        fail(vbeExpLiteral);
    }

    void parseReDim(Block &out)
    {
        auto s = newStmt(StmtKind::ReDim);
        next();
        // Preserve is recognised by its text; it is not reserved.
        if (cur().type == Tok::Ident && cur().folded == u"preserve") {
            s->preserve = true;
            next();
        }
        commaList([&] {
            DimItem item;
            // Each item is a bare name whose bounds may be any expressions; it counts as an
            // assignment, so ReDim may make an implicit variable.
            item.target = make(ExprKind::Access);
            item.target->name = takeName(&item.target->spelled);
            item.name = item.target->name;
            expectPunct(u"(", vbeExpLParen);
            commaList([&] { item.bounds.push_back(parseExpr()); });
            expectPunct(u")", vbeExpRParen);
            noteAssigned(*item.target);
            s->items.push_back(std::move(item));
        });
        out.push_back(std::move(s));
    }

    void parseIf(Block &out)
    {
        auto s = newStmt(StmtKind::If);
        next();
        ExprPtr cond = parseExpr();
        expectWord(u"then", vbeExpThen);
        // Anything after Then on the same line, a colon included, makes this a one-line If.
        if (!at(Tok::EndOfLine) && !at(Tok::End)) {
            if (at(Tok::Colon)) {
                // "If c Then: ..." is still one line
            }
            // One-line If: statements up to Else or the line's end.
            ++m_oneLineIf;
            Block body;
            parseLineStatements(body);
            s->branches.emplace_back(std::move(cond), std::move(body));
            if (isWord(u"else")) {
                next();
                s->hasElse = true;
                parseLineStatements(s->body);
            }
            --m_oneLineIf;
            // A one-line If may still end with End If, which is consumed.
            if (isWord(u"end") && peekWord(1, u"if")) {
                next();
                next();
            }
            out.push_back(std::move(s));
            return;
        }
        Block body;
        // Block form: each ElseIf adds a branch in order, and the Else body goes to s->body with
        // hasElse set.
        parseBlockUntil(body, [&] { return isWord(u"elseif") || isWord(u"else") || isWord(u"end"); },
                        vbeExpEnd);
        s->branches.emplace_back(std::move(cond), std::move(body));
        while (isWord(u"elseif")) {
            next();
            ExprPtr c = parseExpr();
            expectWord(u"then", vbeExpThen);
            Block b;
            parseBlockUntil(b, [&] { return isWord(u"elseif") || isWord(u"else") || isWord(u"end"); },
                            vbeExpEnd);
            s->branches.emplace_back(std::move(c), std::move(b));
        }
        if (isWord(u"else")) {
            next();
            s->hasElse = true;
            parseBlockUntil(s->body, [&] { return isWord(u"end"); }, vbeExpEnd);
        }
        expectWord(u"end", vbeExpEnd);
        expectWord(u"if", vbeExpIf);
        out.push_back(std::move(s));
    }

    void parseLineStatements(Block &body)
    {
        while (true) {
            while (at(Tok::Colon))
                next();
            // Stops before Else and End If without consuming them; the caller handles both.
            if (at(Tok::EndOfLine) || at(Tok::End) || isWord(u"else") ||
                (isWord(u"end") && peekWord(1, u"if")))
                return;
            parseStatement(body, false);
            endStatement();
        }
    }

    void parseSelect(Block &out)
    {
        auto s = newStmt(StmtKind::Select);
        next();
        expectWord(u"case", vbeExpCase);
        s->value = parseExpr();
        // Only line ends and colons may stand between the Select Case value and its first Case.
        skipSeparators();
        while (isWord(u"case")) {
            next();
            CaseClause clause;
            // Case Else has no tests; any other Case has at least one.
            if (isWord(u"else")) {
                next();
            } else {
                while (true) {
                    CaseClause::Test t;
                    // Is must be followed by one of the six comparisons, as in "Case Is > 5".
                    if (isWord(u"is")) {
                        next();
                        static const std::pair<std::u16string_view, Op> ops[] = {
                            {u"=", Op::Eq}, {u"<>", Op::Ne}, {u"<", Op::Lt},
                            {u">", Op::Gt}, {u"<=", Op::Le}, {u">=", Op::Ge}};
                        for (const auto &[p, op] : ops)
                            if (isPunct(p))
                                t.isOp = op;
                        if (t.isOp == Op::None)
                            fail(vbeSyntax);
                        next();
                        t.lo = parseExpr();
                    } else {
                        t.lo = parseExpr();
                        // To makes a range, as in "Case 1 To 5".
                        if (isWord(u"to")) {
                            next();
                            t.hi = parseExpr();
                        }
                    }
                    clause.tests.push_back(std::move(t));
                    if (!isPunct(u","))
                        break;
                    next();
                }
            }
            parseBlockUntil(clause.body, [&] { return isWord(u"case") || isWord(u"end"); }, vbeExpEnd);
            const bool isElse = clause.tests.empty();
            s->cases.push_back(std::move(clause));
            // Case Else must be the last clause.
            if (isElse && !isWord(u"end"))
                fail(vbeExpEnd);
        }
        expectWord(u"end", vbeExpEnd);
        expectWord(u"select", vbeExpSelect);
        out.push_back(std::move(s));
    }

    void parseFor(Block &out)
    {
        auto s = newStmt(StmtKind::For);
        next();
        const bool each = isWord(u"each");
        if (each) {
            s->kind = StmtKind::ForEach;
            next();
        }
        // The counter must be a plain name; it counts as assigned.
        if (!isName())
            fail(vbeInvalidForVar);
        s->target = make(ExprKind::Access);
        s->target->name = takeName(&s->target->spelled);
        noteAssigned(*s->target);
        if (each) {
            expectWord(u"in", vbeExpIn);
            s->value = parseExpr();
        } else {
            expectPunct(u"=", vbeExpEqual);
            s->value = parseExpr();
            expectWord(u"to", vbeExpTo);
            s->limit = parseExpr();
            if (isWord(u"step")) {
                next();
                s->step = parseExpr();
            }
        }
        // The depth lets Exit For check that it lies inside a For; For Each raises the same depth.
        ++m_loops.forDepth;
        parseBlockUntil(s->body, [&] { return isWord(u"next"); }, vbeExpNext);
        --m_loops.forDepth;
        next();
        // An optional name after Next is skipped without checking that it is the counter.
        if (isName())
            next(); // Next i
        out.push_back(std::move(s));
    }

    void parseDo(Block &out)
    {
        auto s = newStmt(StmtKind::Do);
        next();
        // A condition may stand at the top or at the bottom, never both: "Do While a ... Loop
        // Until b" fails. With neither, the loop has no condition.
        auto condition = [&](bool atEnd) {
            if (isWord(u"while") || isWord(u"until")) {
                s->until = isWord(u"until");
                s->condAtEnd = atEnd;
                next();
                s->value = parseExpr();
            } else if (!atStatementEnd()) {
                fail(vbeExpWhileUntil);
            }
        };
        condition(false);
        ++m_loops.doDepth;
        parseBlockUntil(s->body, [&] { return isWord(u"loop"); }, vbeExpLoop);
        --m_loops.doDepth;
        next();
        if (s->value && (isWord(u"while") || isWord(u"until")))
            fail(vbeExpEndOfStatement);
        if (!s->value)
            condition(true);
        out.push_back(std::move(s));
    }

    void parseWhile(Block &out)
    {
        // While raises no loop depth, so Exit Do inside a While alone fails.
        auto s = newStmt(StmtKind::While);
        next();
        s->value = parseExpr();
        parseBlockUntil(s->body, [&] { return isWord(u"wend"); }, vbeExpWend);
        next();
        out.push_back(std::move(s));
    }

    void parseExit(Block &out)
    {
        // Exit Do and Exit For check the loops around the statement; Exit Property becomes
        // ExitFunction and is refused in a Sub or Function.
        auto s = newStmt(StmtKind::ExitDo);
        next();
        if (isWord(u"do")) {
            if (m_loops.doDepth == 0)
                fail(vbeInvalidExit);
        } else if (isWord(u"for")) {
            if (m_loops.forDepth == 0)
                fail(vbeInvalidExit);
            s->kind = StmtKind::ExitFor;
        } else if (isWord(u"sub")) {
            if (!m_proc || m_proc->kind != ProcKind::Sub)
                fail(vbeInvalidExit);
            s->kind = StmtKind::ExitSub;
        } else if (isWord(u"function")) {
            if (!m_proc || m_proc->kind != ProcKind::Function)
                fail(vbeInvalidExit);
            s->kind = StmtKind::ExitFunction;
        } else if (isWord(u"property")) {
            if (!m_proc || m_proc->kind == ProcKind::Sub || m_proc->kind == ProcKind::Function)
                fail(vbeInvalidExit);
            s->kind = StmtKind::ExitFunction;
        } else {
            fail(vbeInvalidExit);
        }
        next();
        out.push_back(std::move(s));
    }

    void parseProcedure()
    {
        // A procedure without Public or Private is public.
        bool isPublic = true;
        if (isWord(u"public") || isWord(u"private")) {
            isPublic = isWord(u"public");
            next();
        }
        std::unique_ptr<Procedure> proc = parseProcedureRest(nullptr, isPublic);
        // Clashes with procedures and global Dim or Const seen earlier; a later global Dim is
        // caught by addDeclared instead.
        if (hasProcedure(proc->name) || m_globalDeclared.count(proc->name))
            throw ParseFailure{vbeNameRedefined, proc->line, 0};
        m_prog.procedures.push_back(std::move(proc));
    }

    // From Sub, Function or Property to the procedure's End.
    std::unique_ptr<Procedure> parseProcedureRest(ClassDecl *cls, bool isPublic)
    {
        auto proc = std::make_unique<Procedure>();
        proc->line = cur().line;
        proc->program = &m_prog;
        proc->cls = cls;
        proc->isPublic = isPublic;
        std::u16string_view endWord = u"sub";
        long endError = vbeExpSub;
        if (isWord(u"property")) {
            // Property procedures exist only inside a class.
            if (!cls)
                fail(vbeMustBeInClass);
            next();
            if (isWord(u"get"))
                proc->kind = ProcKind::PropertyGet;
            else if (isWord(u"let"))
                proc->kind = ProcKind::PropertyLet;
            else if (isWord(u"set"))
                proc->kind = ProcKind::PropertySet;
            else
                fail(vbeExpLetSetGet);
            endWord = u"property";
            endError = vbeExpProperty;
        } else if (isWord(u"function")) {
            proc->kind = ProcKind::Function;
            endWord = u"function";
            endError = vbeExpFunction;
        }
        proc->isFunction = proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet;
        next();
        proc->name = takeName(&proc->spelled);
        // Slot 0 holds the procedure's own name, so the name used inside its body resolves to a
        // slot.
        proc->slots.emplace(proc->name, 0);
        proc->slotNames.push_back(proc->name);
        if (isPunct(u"(")) {
            next();
            while (!isPunct(u")")) {
                Param p;
                // A parameter is ByRef unless ByVal is written.
                if (isWord(u"byval")) {
                    p.byVal = true;
                    next();
                } else if (isWord(u"byref")) {
                    next();
                }
                p.name = takeName();
                // a() only marks an array parameter; nothing of it is kept.
                if (isPunct(u"(")) { // an array parameter: a(
                    next();
                    expectPunct(u")", vbeExpRParen);
                }
                if (proc->slots.count(p.name))
                    fail(vbeNameRedefined);
                proc->slots.emplace(p.name, int(proc->slotNames.size()));
                proc->slotNames.push_back(p.name);
                proc->params.push_back(std::move(p));
                if (!isPunct(u","))
                    break;
                next();
            }
            expectPunct(u")", vbeExpRParen);
        }
        // Nothing follows the declaration on its statement (no "As" type).
        endStatement();
        // m_proc tells addDeclared, noteAssigned, Me and Exit which procedure they stand in; it is
        // cleared once the body's End is consumed.
        m_proc = proc.get();
        parseBlockUntil(proc->body, [&] { return isWord(u"end"); }, endError);
        next();
        expectWord(endWord, endError);
        m_proc = nullptr;
        return proc;
    }

    // Class name ... End Class: variables and procedures, each Public or Private.
    void parseClass()
    {
        auto cls = std::make_unique<ClassDecl>();
        cls->line = cur().line;
        cls->program = &m_prog;
        next();
        cls->name = takeName(&cls->spelled);
        // Here a class name is checked against the classes already parsed in this program.
        for (const auto &c : m_prog.classes)
            if (c->name == cls->name)
                throw ParseFailure{vbeNameRedefined, cls->line, 0};
        endStatement();
        while (true) {
            skipSeparators();
            if (at(Tok::End))
                fail(vbeExpEnd);
            if (isWord(u"end"))
                break;
            // Dim declares public fields; Default is allowed only after Public and only before a
            // procedure.
            bool isPublic = true, isDefault = false, modifier = false;
            if (isWord(u"public") || isWord(u"private")) {
                isPublic = isWord(u"public");
                modifier = true;
                next();
                if (cur().type == Tok::Ident && cur().value.vt == VT_EMPTY && cur().folded == u"default") {
                    if (!isPublic)
                        fail(vbeDefaultNeedsPublic);
                    isDefault = true;
                    next();
                }
            } else if (isWord(u"dim")) {
                modifier = true;
                next();
            }
            if (isWord(u"sub") || isWord(u"function") || isWord(u"property")) {
                addClassProcedure(*cls, parseProcedureRest(cls.get(), isPublic), isDefault);
            } else if (isDefault) {
                fail(vbeDefaultPlacement);
            } else if (modifier) {
                parseClassFields(*cls, isPublic);
            } else {
                // Any other statement in a class body is reported as a missing End.
                fail(vbeExpEnd);
            }
            endStatement();
        }
        next();
        expectWord(u"class", vbeExpClass);
        m_prog.classes.push_back(std::move(cls));
    }

    // Finds or makes the member of a name, so Property Get, Let and Set of one name share a
    // member.
    int classMember(ClassDecl &cls, const std::u16string &name, const std::u16string &spelled)
    {
        auto it = cls.index.find(name);
        if (it != cls.index.end())
            return it->second;
        ClassMember m;
        m.name = name;
        m.spelled = spelled;
        cls.members.push_back(std::move(m));
        const int i = int(cls.members.size()) - 1;
        cls.index.emplace(name, i);
        return i;
    }

    void parseClassFields(ClassDecl &cls, bool isPublic)
    {
        commaList([&] {
            const int line = cur().line;
            std::u16string spelled;
            const std::u16string name = takeName(&spelled);
            // A field may not share a name with any member already declared.
            if (cls.index.count(name))
                throw ParseFailure{vbeNameRedefined, line, 0};
            ClassMember &m = cls.members[std::size_t(classMember(cls, name, spelled))];
            // Fields are numbered in declaration order; ClassInstance sizes its field vector from
            // fieldCount.
            m.field = cls.fieldCount++;
            m.fieldPublic = isPublic;
            if (isPunct(u"(")) {
                next();
                m.fieldIsArray = true;
                if (!isPunct(u")")) {
                    commaList([&] {
                        if (!at(Tok::Number))
                            fail(vbeExpInteger);
                        // A bound past a Long is the language's overflow, reported
                        // as the declaration's error rather than thrown from here.
                        try {
                            m.fieldBounds.push_back(toLong(cur().value));
                        } catch (const VbsException &) {
                            fail(vbeOverflow);
                        }
                        next();
                    });
                }
                expectPunct(u")", vbeExpRParen);
            }
        });
    }

    void addClassProcedure(ClassDecl &cls, std::unique_ptr<Procedure> proc, bool isDefault)
    {
        const int line = proc->line;
        const int index = classMember(cls, proc->name, proc->spelled);
        ClassMember &m = cls.members[std::size_t(index)];
        const Procedure *p = proc.get();
        // A method or a field excludes anything else of its name; a property may combine one Get,
        // one Let and one Set.
        const bool hasCode = m.method || m.field >= 0;
        switch (proc->kind) {
        case ProcKind::Sub:
        case ProcKind::Function:
            if (hasCode || m.get || m.let || m.set)
                throw ParseFailure{vbeNameRedefined, line, 0};
            m.method = p;
            break;
        case ProcKind::PropertyGet:
            if (hasCode || m.get)
                throw ParseFailure{vbeNameRedefined, line, 0};
            m.get = p;
            break;
        case ProcKind::PropertyLet:
        case ProcKind::PropertySet:
            if (hasCode || (proc->kind == ProcKind::PropertyLet ? m.let : m.set))
                throw ParseFailure{vbeNameRedefined, line, 0};
            // Let and Set need at least the parameter that takes the value.
            if (proc->params.empty())
                throw ParseFailure{vbePropertyNeedsArgument, line, 0};
            (proc->kind == ProcKind::PropertyLet ? m.let : m.set) = p;
            break;
        }
        // Let and Set take the value after the arguments that Get takes.
        const auto arguments = [&](const Procedure *q, bool value) {
            return q ? std::optional<std::size_t>(q->params.size() - (value ? 1 : 0))
                     : std::nullopt;
        };
        // Get takes n parameters and Let and Set n + 1, and all those declared must agree: Get
        // Item(i) and Let Item(i, v) both count 1, while Let Item(v) counts 0 and fails. The check
        // runs on each addition, so the order of declaration does not matter.
        const std::optional<std::size_t> counts[] = {
            arguments(m.get, false), arguments(m.let, true), arguments(m.set, true)};
        for (const auto &c : counts)
            for (const auto &d : counts)
                if (c && d && *c != *d)
                    throw ParseFailure{vbeArgumentsInconsistent, line, 0};
        // Class_Initialize and Class_Terminate are recognised only as Subs, and must take no
        // parameters.
        if (proc->kind == ProcKind::Sub &&
            (proc->name == u"class_initialize" || proc->name == u"class_terminate")) {
            if (!proc->params.empty())
                throw ParseFailure{vbeInitializeArguments, line, 0};
            (proc->name == u"class_initialize" ? cls.initialize : cls.terminate) = p;
        }
        if (isDefault) {
            // Default may not sit on Let or Set, and only one member may be the default.
            if (proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet)
                throw ParseFailure{vbeDefaultOnGetOnly, line, 0};
            if (cls.defaultMember >= 0 && cls.defaultMember != index)
                throw ParseFailure{vbeMultipleDefaults, line, 0};
            cls.defaultMember = index;
        }
        cls.procedures.push_back(std::move(proc));
    }

    // Names a procedure assigns without declaring are its own, unless the
    // script declares them at the top level or Option Explicit is in force.
    // A name the language defines (a built-in function or constant) never
    // becomes an implicit variable; a class's procedures use its members.
    void finishProcedures()
    {
        // Under Option Explicit no name becomes implicit.
        if (m_prog.optionExplicit)
            return;
        const auto languageName = [](const std::u16string &name) {
            Variant c;
            return builtinFunction(name) >= 0 || builtinConstant(name, c);
        };
        std::unordered_set<std::u16string> globals(m_prog.globalNames.begin(),
                                                   m_prog.globalNames.end());
        // First pass: names assigned in global code become implicit globals in the order of their
        // first assignment, skipping declared top-level globals and the language's own names.
        for (const auto &[proc, name] : m_assigned) {
            if (!proc) {
                if (!globals.count(name) && !languageName(name)) {
                    globals.insert(name);
                    m_prog.implicitNames.push_back(name);
                }
            }
        }
        // Second pass: a name assigned in a procedure becomes a new local unless it is already a
        // slot, a global of this program (implicit ones included, wherever their assignment
        // stands), a language name, or a member of the procedure's class. A global "x = 1" with a
        // Sub doing "x = 2" keeps one global x.
        for (const auto &[proc, name] : m_assigned) {
            if (!proc || proc->slots.count(name) || globals.count(name) || languageName(name) ||
                (proc->cls && proc->cls->index.count(name)))
                continue;
            proc->slots.emplace(name, int(proc->slotNames.size()));
            proc->slotNames.push_back(name);
        }
    }

    std::vector<Token> m_toks;
    std::size_t m_i = 0;
    Program &m_prog;
    Procedure *m_proc = nullptr;
    // Taken once at construction; every Depth compares against it.
    const std::uintptr_t m_stackLimit = stackLimit();
    // Count of one-line Ifs being parsed, for atStatementEnd's Else rule.
    int m_oneLineIf = 0;
    // With blocks open around the current position, for .member and the index of its With.
    int m_withDepth = 0;
    bool m_allowMe = false;
    struct
    {
        int forDepth = 0;
        int doDepth = 0;
    } m_loops;
    // Bare-name assignments in source order with their procedure (null for global code), resolved
    // by finishProcedures.
    std::vector<std::pair<Procedure *, std::u16string>> m_assigned;
    std::unordered_set<std::u16string> m_globalDeclared; // Dim and Const of the global code
};

} // namespace

// The text and its lines are stored before parsing, so a failure's ScriptError can point at the
// Program; the partly built Program is returned with the error.
ParseResult parseProgram(std::u16string_view text, bool asExpression, bool withMe)
{
    ParseResult r;
    r.program = std::make_unique<Program>();
    r.program->text = std::u16string(text);
    r.program->lines = splitLines(text);
    try {
        Lexer lexer(text);
        Parser parser(lexer.run(), *r.program);
        // withMe lets Me appear outside a class's procedure.
        parser.allowMe(withMe);
        if (asExpression)
            r.program->expression = parser.parseOnlyExpression();
        else
            parser.parseAll();
    } catch (const ParseFailure &f) {
        ScriptError e;
        e.number = f.number;
        e.description = errorText(f.number);
        e.line = f.line;
        e.column = f.column;
        e.program = r.program.get();
        r.error = std::move(e);
    }
    return r;
}

} // namespace orlix::vbscript
