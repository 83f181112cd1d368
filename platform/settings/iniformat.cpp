#include "platform/settings/iniformat.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace orlix::settings {

namespace {

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters that end a run of plain text on a line.
bool isLineSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// The value of one digit of base (8 or 16), or -1 for any other character.
int digitValue(char16_t c, int base)
{
    bool ok = false;
    const int v = QStringView(&c, 1).toInt(&ok, base);
    return ok ? v : -1;
}

// One logical line from pos on: leading blanks and comment lines skipped, a
// quoted part may span line breaks, a backslash takes the next character
// with it, and a ";" outside quotes ends the line. equals is the position of
// the first "=" outside quotes, or -1. False once nothing is left.
bool nextLine(QByteArrayView data, qsizetype &pos, qsizetype &start, qsizetype &len,
              qsizetype &equals)
{
    const qsizetype n = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < n && isLineSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < n) {
        const char c = data[i++];
        if (!isLineSpecial(c))
            continue;
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                const char next = data[i++];
                // "\r\n" and "\n\r" after a backslash are one line break.
                if (i < n &&
                    ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' opening a comment line
            while (i < n && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < n && isLineSpace(data[i]))
                ++i;
            start = i;
        } else if (!inQuotes) { // ';' ending the line
            --i;
            break;
        }
    }
    pos = i;
    len = i - start;
    return len > 0;
}

// A section or value name: "\" is "/", %XX and %UXXXX are characters.
void unescapeKey(QByteArrayView key, QString &out)
{
    const QString text = QString::fromUtf8(key);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == n - 1) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype digits = text[i + 1] == QLatin1Char('U') ? 4 : 2;
        const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        const ushort code = first + digits <= n ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
}

void chopTrailingBlanks(QString &s, qsizetype limit)
{
    qsizetype n = s.size();
    while (n > limit && (s[n - 1] == QLatin1Char(' ') || s[n - 1] == QLatin1Char('\t')))
        --n;
    s.truncate(n);
}

// A value's text: escapes, quotes, and unquoted commas that make it a list.
// True for a list (in list), else the text is in text.
bool unescapeValue(QByteArrayView str, QString &text, QStringList &list)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    enum class State { SkipBlanks, Normal, Hex, Oct, End };
    const qsizetype n = str.size();
    bool isList = false, inQuotes = false, quoted = false;
    char16_t code = 0;
    qsizetype i = 0;
    State state = State::SkipBlanks;
    while (state != State::End) {
        switch (state) {
        case State::SkipBlanks:
            while (i < n && (str[i] == ' ' || str[i] == '\t'))
                ++i;
            state = State::Normal;
            break;
        case State::Normal: {
            // Blanks an escape wrote are kept; those typed at the end go.
            qsizetype chopLimit = text.size();
            state = State::End;
            while (true) {
                if (i >= n) {
                    if (!quoted)
                        chopTrailingBlanks(text, chopLimit);
                    break;
                }
                const char c = str[i];
                if (c == '\\') {
                    if (++i >= n)
                        break;
                    const char e = str[i++];
                    const auto simple = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                                     [e](const char *p) { return p[0] == e; });
                    if (simple != std::end(kEscapes)) {
                        text += QLatin1Char((*simple)[1]);
                        state = State::Normal;
                        break;
                    }
                    if (e == 'x') {
                        code = 0;
                        if (i >= n)
                            break;
                        if (digitValue(uchar(str[i]), 16) >= 0) {
                            state = State::Hex;
                            break;
                        }
                    } else if (digitValue(uchar(e), 8) >= 0) {
                        code = char16_t(digitValue(uchar(e), 8));
                        state = State::Oct;
                        break;
                    } else if (e == '\n' || e == '\r') {
                        // A continued line.
                        if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != e)
                            ++i;
                    }
                    // Any other escaped character is dropped.
                    chopLimit = text.size();
                    continue;
                }
                if (c == '"') {
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        state = State::SkipBlanks;
                        break;
                    }
                    continue;
                }
                if (c == ',' && !inQuotes) {
                    if (!quoted)
                        chopTrailingBlanks(text, chopLimit);
                    isList = true;
                    list.append(std::exchange(text, QString()));
                    quoted = false;
                    ++i;
                    state = State::SkipBlanks;
                    break;
                }
                qsizetype j = i + 1;
                while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',')
                    ++j;
                // Each run on its own (runs end at ASCII bytes, never inside
                // a character), and a U+FEFF at its start is a character of
                // the value, not a byte-order mark.
                QStringDecoder fromUtf8(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless |
                                            QStringDecoder::Flag::ConvertInitialBom);
                text += fromUtf8(str.sliced(i, j - i));
                i = j;
            }
            break;
        }
        case State::Hex:
        case State::Oct: {
            const bool hex = state == State::Hex;
            state = State::End;
            while (i < n) {
                const int d = digitValue(uchar(str[i]), hex ? 16 : 8);
                if (d < 0) {
                    state = State::Normal;
                    break;
                }
                code = char16_t((code << (hex ? 4 : 3)) + d);
                ++i;
            }
            text += QChar(code);
            break;
        }
        case State::End:
            break;
        }
    }
    if (isList)
        list.append(text);
    return isList;
}

QStringList splitArgs(const QString &s, qsizetype open)
{
    QStringList out;
    QString item;
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char(')')) {
            out.append(item);
        } else if (c == QLatin1Char(' ')) {
            out.append(std::exchange(item, QString()));
        } else {
            item.append(c);
        }
    }
    return out;
}

QVariant fromDataStream(const QString &s, qsizetype offset, QDataStream::Version version)
{
    QByteArray bytes = QStringView(s).sliced(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant v;
    stream >> v;
    return v;
}

// "@..." texts stand for values of other kinds; "@@" for a text that starts with "@".
QVariant textToVariant(const QString &s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(s).sliced(11).chopped(1).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return QStringView(s).sliced(8).chopped(1).toString();
        if (s.startsWith(QLatin1String("@Variant(")))
            return fromDataStream(s, 9, QDataStream::Qt_4_0);
        if (s.startsWith(QLatin1String("@DateTime(")))
            return fromDataStream(s, 10, QDataStream::Qt_5_6);
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = splitArgs(s, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList a = splitArgs(s, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList a = splitArgs(s, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (s == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (s.startsWith(QLatin1String("@@")))
        return s.sliced(1);
    return s;
}

// A list stays a list of texts unless one of them stands for another kind.
QVariant listToVariant(const QStringList &list)
{
    QStringList texts = list;
    for (QString &s : texts) {
        if (!s.startsWith(QLatin1Char('@')))
            continue;
        if (s.size() < 2 || s[1] != QLatin1Char('@')) {
            QVariantList values;
            values.reserve(list.size());
            for (const QString &t : list)
                values.append(textToVariant(t));
            return values;
        }
        s.remove(0, 1);
    }
    return texts;
}

QString variantToText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QLatin1String(v.toByteArray()) + QLatin1Char(')');
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString s = v.toString();
        if (s.contains(QChar::Null))
            return QStringLiteral("@String(") + s + QLatin1Char(')');
        return s.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + s : s;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = v.userType() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << v;
        }
        return QString::fromLatin1(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(bytes) +
               QLatin1Char(')');
    }
    }
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char hexDigitUpper(unsigned v)
{
    return "0123456789ABCDEF"[v & 0xF];
}

void escapeKey(const QString &key, QByteArray &out)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if (isAsciiLetterOrDigit(c) || c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hexDigitUpper(c >> 4);
            out += hexDigitUpper(c);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hexDigitUpper(c >> shift);
        }
    }
}

// textStarted: whether any of the value's text was written as it is (not
// escaped): a reader decoding the value with one decoder, as QSettings does,
// takes a U+FEFF in front of all of it for a byte-order mark.
void escapeText(const QString &s, QByteArray &out, bool &textStarted)
{
    // Serialised data stays in bytes of its own, everything else is UTF-8.
    const bool utf8 =
        !(s.startsWith(QLatin1String("@ByteArray(")) || s.startsWith(QLatin1String("@Variant(")) ||
          s.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    // After a \x or \0 escape a hex digit would be read as part of it.
    bool escapeHexDigit = false;
    const auto escapeCode = [&](char16_t c) {
        out += "\\x" + QByteArray::number(c, 16);
        escapeHexDigit = true;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeHexDigit && digitValue(c, 16) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                escapeCode(c);
            } else if (c == 0xFEFF && !textStarted) {
                escapeCode(c);
            } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
                       s[i + 1].isLowSurrogate()) {
                out += QStringView(s).sliced(i, 2).toUtf8();
                textStarted = true;
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // UTF-8 has no form for half a pair: the code unit itself.
                escapeCode(c);
            } else {
                if (utf8)
                    out += QStringView(s).sliced(i, 1).toUtf8();
                else
                    out += char(c);
                textStarted = true;
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void writeValue(const QVariant &v, QByteArray &out)
{
    bool textStarted = false;
    const int type = v.metaType().id();
    // A list of one stays one value, which cannot be told from a text.
    if (type == QMetaType::QStringList ||
        (type == QMetaType::QVariantList && v.toList().size() != 1)) {
        const QVariantList items = v.toList();
        if (items.isEmpty()) {
            // An empty list is told from a list holding one empty text.
            out += "@Invalid()";
            return;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0)
                out += ", ";
            escapeText(variantToText(items[i]), out, textStarted);
        }
        return;
    }
    escapeText(variantToText(v), out, textStarted);
}

} // namespace

bool readIni(QByteArrayView data, IniValues &values)
{
    values.clear();
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    // The lines of each section. Sections are read in the order of their
    // names, a section's lines in file order: of two lines that give one key,
    // the later one counts.
    QMap<QString, QList<std::pair<QByteArrayView, qsizetype>>> sections;
    QString section;
    bool ok = true;
    qsizetype pos = 0, start = 0, len = 0, equals = -1;
    while (nextLine(data, pos, start, len, equals)) {
        const QByteArrayView line = data.sliced(start, len);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0) {
                ok = false;
                close = len;
            }
            const QByteArray name = line.first(close).sliced(1).toByteArray().trimmed();
            section.clear();
            if (qstricmp(name.constData(), "general") == 0)
                continue;
            if (qstricmp(name.constData(), "%general") == 0)
                section = QString::fromLatin1(name.sliced(1));
            else
                unescapeKey(name, section);
            section += QLatin1Char('/');
            continue;
        }
        if (equals < 0) {
            if (!line.startsWith(';'))
                ok = false;
            continue;
        }
        sections[section].append({line, equals - start});
    }
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        for (const auto &[line, eq] : s.value()) {
            QString key = s.key();
            unescapeKey(line.first(eq).toByteArray().trimmed(), key);
            QString text;
            QStringList list;
            values.insert(key, unescapeValue(line.sliced(eq + 1), text, list)
                                   ? listToVariant(list)
                                   : textToVariant(text));
        }
    }
    return ok;
}

QByteArray writeIni(const IniValues &values)
{
    // Sections by name, and each one's names in order.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto v = values.cbegin(); v != values.cend(); ++v) {
        const qsizetype slash = v.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(v.key(), v.value());
        else
            sections[v.key().left(slash)].insert(v.key().mid(slash + 1), v.value());
    }
    QByteArray out;
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        QByteArray name;
        escapeKey(s.key(), name);
        if (s != sections.cbegin())
            out += '\n';
        if (name.isEmpty())
            out += "[General]";
        else if (qstricmp(name.constData(), "general") == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        for (auto v = s.value().cbegin(); v != s.value().cend(); ++v) {
            escapeKey(v.key(), out);
            out += '=';
            writeValue(v.value(), out);
            out += '\n';
        }
    }
    return out;
}

QString normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

} // namespace orlix::settings
