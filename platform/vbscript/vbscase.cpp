#include "platform/vbscript/vbscase.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <new>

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

// QChar maps a character whose full mapping takes several characters to
// itself; these have a simple mapping of their own as well.
char32_t simpleLower(char32_t c)
{
    return c == 0x130 ? U'i' : QChar::toLower(c);
}

char32_t simpleUpper(char32_t c)
{
    // Greek letters with a iota subscript: U+1F80-1F87, 1F90-1F97 and
    // 1FA0-1FA7 become their forms with a prosgegrammeni, eight places on;
    // U+1FB3, 1FC3 and 1FF3 those nine places on.
    if ((c >= 0x1F80 && c <= 0x1FA7 && (c & 0xF) <= 7))
        return c + 8;
    if (c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3)
        return c + 9;
    return QChar::toUpper(c);
}

bool isAscii(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

void appendCodePoint(std::u16string &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.push_back(QChar::highSurrogate(c));
        out.push_back(QChar::lowSurrogate(c));
    } else {
        out.push_back(char16_t(c));
    }
}

// The full canonical decomposition of a character (QChar gives one level).
void decompose(char32_t c, std::vector<char32_t> &out)
{
    if (QChar::decompositionTag(c) != QChar::Canonical) {
        out.push_back(c);
        return;
    }
    const QString d = QChar::decomposition(c);
    for (qsizetype i = 0; i < d.size(); ++i) {
        char32_t part = d[i].unicode();
        if (d[i].isHighSurrogate() && i + 1 < d.size()) {
            part = QChar::surrogateToUcs4(d[i], d[i + 1]);
            ++i;
        }
        decompose(part, out);
    }
}

// The code point at s[i], advancing i past it.
char32_t codePointAt(std::u16string_view s, std::size_t &i)
{
    const char16_t c = s[i++];
    if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(s[i]))
        return QChar::surrogateToUcs4(c, s[i++]);
    return c;
}

// The form without its combining marks.
std::u16string withoutMarks(std::u16string_view s)
{
    std::u16string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = codePointAt(s, i);
        if (!QChar::isMark(c))
            r.append(s.substr(at, i - at));
    }
    return r;
}

int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::u16string upperCase(std::u16string_view s)
{
    return mapped(s, simpleUpper);
}

std::u16string lowerCase(std::u16string_view s)
{
    return mapped(s, simpleLower);
}

std::u16string foldedCase(std::u16string_view s)
{
    return mapped(s, [](char32_t c) { return QChar::toCaseFolded(c); });
}

TextForm::TextForm(std::u16string_view s, bool general) : m_sourceSize(s.size())
{
    if (!general && isAscii(s)) {
        m_form.resize(s.size());
        std::transform(s.begin(), s.end(), m_form.begin(),
                       [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; });
        return;
    }
    m_form.reserve(s.size());
    m_letters.reserve(s.size() + 1);
    // Combining marks wait here until the next letter starts, to be put in
    // their canonical order: by combining class, stable within a class.
    std::vector<char32_t> decomposed, parts, marks;
    const auto flushMarks = [&] {
        if (marks.size() > 1)
            std::stable_sort(marks.begin(), marks.end(), [](char32_t x, char32_t y) {
                return QChar::combiningClass(x) < QChar::combiningClass(y);
            });
        for (char32_t m : marks)
            appendCodePoint(m_form, m);
        marks.clear();
    };
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        // Unicode's canonical caseless form: decomposed, folded, and
        // decomposed again (a folded character may decompose further).
        parts.clear();
        decompose(codePointAt(s, i), decomposed);
        for (char32_t c : decomposed)
            decompose(QChar::toCaseFolded(c), parts);
        decomposed.clear();
        // A letter starts with a character of combining class 0; marks that
        // open the text make a letter of their own.
        if (QChar::combiningClass(parts.front()) == 0 || at == 0) {
            flushMarks();
            m_letters.emplace_back(std::uint32_t(m_form.size()), std::uint32_t(at));
        }
        for (char32_t p : parts) {
            if (QChar::combiningClass(p) != 0) {
                marks.push_back(p);
            } else {
                flushMarks();
                appendCodePoint(m_form, p);
            }
        }
    }
    flushMarks();
    // Positions are kept in 32 bits: a form that outgrows them (a text near
    // the longest, its letters decomposing) is more than the engine holds.
    if (m_form.size() > UINT32_MAX)
        throw std::bad_alloc();
    m_letters.emplace_back(std::uint32_t(m_form.size()), std::uint32_t(s.size()));
}

std::optional<std::size_t> TextForm::sourceAt(std::size_t p) const
{
    if (m_letters.empty())
        return p <= m_form.size() ? std::optional<std::size_t>(p) : std::nullopt;
    const auto it = std::lower_bound(m_letters.begin(), m_letters.end(), p,
                                     [](const auto &l, std::size_t v) { return l.first < v; });
    if (it == m_letters.end() || it->first != p)
        return std::nullopt;
    return it->second;
}

std::size_t TextForm::formAtOrAfter(std::size_t i) const
{
    if (m_letters.empty())
        return std::min(i, m_form.size());
    const auto it = std::lower_bound(m_letters.begin(), m_letters.end(), i,
                                     [](const auto &l, std::size_t v) { return l.second < v; });
    return it == m_letters.end() ? m_form.size() : it->first;
}

std::size_t TextForm::formAtOrBefore(std::size_t i) const
{
    if (m_letters.empty())
        return std::min(i, m_form.size());
    const auto it = std::upper_bound(m_letters.begin(), m_letters.end(), i,
                                     [](std::size_t v, const auto &l) { return v < l.second; });
    return it == m_letters.begin() ? 0 : std::prev(it)->first;
}

int compareText(std::u16string_view a, std::u16string_view b, bool general)
{
    const TextForm x(a, general), y(b, general);
    if (!general && isAscii(a) && isAscii(b)) // no marks to set aside
        return sign(x.form().compare(y.form()));
    const int c = withoutMarks(x.form()).compare(withoutMarks(y.form()));
    return c != 0 ? sign(c) : sign(x.form().compare(y.form()));
}

TextSearch::TextSearch(std::u16string_view text, std::u16string_view what, bool byText,
                       bool general)
    : m_text(text), m_what(what), m_byText(byText)
{
    if (!byText)
        return;
    m_textForm.emplace(text, general);
    m_whatForm = TextForm(what, general).form();
}

std::optional<TextSearch::Match> TextSearch::matchAt(std::size_t p) const
{
    const std::optional<std::size_t> start = m_textForm->sourceAt(p);
    const std::optional<std::size_t> end = m_textForm->sourceAt(p + m_whatForm.size());
    if (!start || !end)
        return std::nullopt;
    return Match{*start, *end - *start};
}

std::optional<TextSearch::Match> TextSearch::first(std::size_t from) const
{
    if (!m_byText) {
        const std::size_t p = m_text.find(m_what, from);
        return p == std::u16string_view::npos ? std::nullopt
                                              : std::optional<Match>(Match{p, m_what.size()});
    }
    const std::u16string_view form = m_textForm->form();
    for (std::size_t q = m_textForm->formAtOrAfter(from);;) {
        const std::size_t p = form.find(m_whatForm, q);
        if (p == std::u16string_view::npos)
            return std::nullopt;
        if (const std::optional<Match> m = matchAt(p))
            return m;
        q = p + 1;
    }
}

std::optional<TextSearch::Match> TextSearch::last(std::size_t end) const
{
    if (!m_byText) {
        if (m_what.size() > end)
            return std::nullopt;
        const std::size_t p = m_text.rfind(m_what, end - m_what.size());
        return p == std::u16string_view::npos ? std::nullopt
                                              : std::optional<Match>(Match{p, m_what.size()});
    }
    const std::u16string_view form = m_textForm->form();
    const std::size_t e = m_textForm->formAtOrBefore(end);
    if (m_whatForm.size() > e)
        return std::nullopt;
    for (std::size_t q = e - m_whatForm.size();;) {
        const std::size_t p = form.rfind(m_whatForm, q);
        if (p == std::u16string_view::npos)
            return std::nullopt;
        if (const std::optional<Match> m = matchAt(p))
            return m;
        if (p == 0)
            return std::nullopt;
        q = p - 1;
    }
}

} // namespace orlix::vbscript
