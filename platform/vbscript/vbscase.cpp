#include "platform/vbscript/vbscase.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <new>
#include <tuple>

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

// A character of a comparison form with its combining class, in one word.
using FormPart = std::uint32_t;

FormPart formPart(char32_t c)
{
    return FormPart(c) | FormPart(QChar::combiningClass(c)) << 24;
}

char32_t partCode(FormPart p)
{
    return p & 0xFFFFFF;
}

int partClass(FormPart p)
{
    return int(p >> 24);
}

// Unicode's canonical caseless form of one character: decomposed, folded,
// and decomposed again (a folded character may decompose further).
void caselessForm(char32_t c, std::vector<FormPart> &out)
{
    std::vector<char32_t> decomposed, parts;
    decompose(c, decomposed);
    for (char32_t d : decomposed)
        decompose(QChar::toCaseFolded(d), parts);
    for (char32_t p : parts)
        out.push_back(formPart(p));
}

// The caseless forms of the characters of the Basic Multilingual Plane
// (surrogates aside), worked out once for every text.
class FormTable
{
public:
    FormTable() : m_at(0x10000)
    {
        std::vector<FormPart> form;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            form.clear();
            caselessForm(c, form);
            m_at[c] = std::uint32_t(m_parts.size()) << 8 | std::uint32_t(form.size());
            m_parts.insert(m_parts.end(), form.begin(), form.end());
        }
    }

    // The form of c, not a surrogate.
    std::pair<const FormPart *, const FormPart *> of(char16_t c) const
    {
        const FormPart *p = m_parts.data() + (m_at[c] >> 8);
        return {p, p + (m_at[c] & 0xFF)};
    }
    // The character c stands for in its form by itself, a starter of the
    // plane, or 0 when its form is anything else.
    char16_t single(char16_t c) const
    {
        if ((m_at[c] & 0xFF) != 1)
            return 0;
        const FormPart p = m_parts[m_at[c] >> 8];
        return partClass(p) == 0 && partCode(p) < 0x10000 && !QChar::isSurrogate(partCode(p))
                   ? char16_t(partCode(p))
                   : 0;
    }

private:
    std::vector<std::uint32_t> m_at; // where each character's form starts << 8 | its length
    std::vector<FormPart> m_parts;
};

const FormTable &formTable()
{
    static const FormTable table;
    return table;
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
    const FormTable *table = general ? nullptr : &formTable();
    std::size_t i = 0;
    if (table) {
        // Characters each of whose forms is one starter keep their places:
        // every one is a letter, and no letters need be listed.
        m_form.resize(s.size());
        for (; i < s.size(); ++i) {
            const char16_t c = QChar::isSurrogate(s[i]) ? 0 : table->single(s[i]);
            if (!c && s[i] != 0)
                break;
            m_form[i] = c;
        }
        if (i == s.size())
            return;
        m_form.resize(i);
    }
    m_form.reserve(s.size() + s.size() / 2);
    m_letters.reserve(s.size() + 1);
    for (std::size_t k = 0; k < i; ++k)
        m_letters.emplace_back(std::uint32_t(k), std::uint32_t(k));
    // Combining marks wait here until the next letter starts, to be put in
    // their canonical order: by combining class, stable within a class.
    std::vector<FormPart> own, marks;
    const auto flushMarks = [&] {
        if (marks.size() > 1)
            std::stable_sort(marks.begin(), marks.end(),
                             [](FormPart x, FormPart y) { return partClass(x) < partClass(y); });
        for (FormPart m : marks)
            appendCodePoint(m_form, partCode(m));
        marks.clear();
    };
    while (i < s.size()) {
        const std::size_t at = i;
        const FormPart *begin, *end;
        if (table && !QChar::isSurrogate(s[i])) {
            std::tie(begin, end) = table->of(s[i++]);
        } else {
            own.clear();
            caselessForm(codePointAt(s, i), own);
            begin = own.data();
            end = begin + own.size();
        }
        // A letter starts with a character of combining class 0; marks that
        // open the text make a letter of their own.
        if (partClass(*begin) == 0 || at == 0) {
            flushMarks();
            m_letters.emplace_back(std::uint32_t(m_form.size()), std::uint32_t(at));
        }
        for (const FormPart *p = begin; p != end; ++p) {
            if (partClass(*p) != 0) {
                marks.push_back(*p);
            } else {
                flushMarks();
                appendCodePoint(m_form, partCode(*p));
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
