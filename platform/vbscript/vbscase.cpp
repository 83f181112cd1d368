#include "platform/vbscript/vbscase.h"

#include <QChar>
#include <QString>

namespace orlix::vbscript {

namespace {

// Maps every character by itself (simple case mapping): a text keeps its
// length, so "ß" stays "ß" in UCase as it does in the language.
template <class F> std::u16string mapped(std::u16string_view s, F map)
{
    std::u16string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        const char16_t c = r[i];
        if (QChar::isHighSurrogate(c) && i + 1 < r.size() && QChar::isLowSurrogate(r[i + 1])) {
            const char32_t m = map(QChar::surrogateToUcs4(c, r[i + 1]));
            if (QChar::requiresSurrogates(m)) {
                r[i] = QChar::highSurrogate(m);
                r[i + 1] = QChar::lowSurrogate(m);
            }
            ++i;
            continue;
        }
        const char32_t m = map(char32_t(c));
        if (!QChar::requiresSurrogates(m))
            r[i] = char16_t(m);
    }
    return r;
}

// The case-folded text in canonical decomposition.
QString foldedDecomposed(std::u16string_view s)
{
    const std::u16string f = foldedCase(s);
    return QString::fromUtf16(f.data(), qsizetype(f.size()))
        .normalized(QString::NormalizationForm_D);
}

} // namespace

std::u16string upperCase(std::u16string_view s)
{
    return mapped(s, [](char32_t c) { return QChar::toUpper(c); });
}

std::u16string lowerCase(std::u16string_view s)
{
    return mapped(s, [](char32_t c) { return QChar::toLower(c); });
}

std::u16string foldedCase(std::u16string_view s)
{
    return mapped(s, [](char32_t c) { return QChar::toCaseFolded(c); });
}

// The order of a comparison by text is a fixed one of our own, not the
// order of a user's locale: the case-folded texts in canonical decomposition
// are compared first without their combining marks (an accented letter sorts
// with its base letter: "a" < "ä" < "b"), and only when those are equal with
// them ("e" < "é"). Case never counts: "É" equals "é".
int compareText(std::u16string_view a, std::u16string_view b)
{
    const QString x = foldedDecomposed(a), y = foldedDecomposed(b);
    const auto withoutMarks = [](const QString &s) {
        QString r;
        r.reserve(s.size());
        for (QChar c : s)
            if (!c.isMark())
                r.append(c);
        return r;
    };
    int c = QString::compare(withoutMarks(x), withoutMarks(y), Qt::CaseSensitive);
    if (c == 0)
        c = QString::compare(x, y, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace orlix::vbscript
