#include "platform/vbscript/vbscase.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <bit>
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
    FormTable() : m_at(0x10000), m_letter(0x10000)
    {
        std::vector<FormPart> form;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            form.clear();
            caselessForm(c, form);
            m_at[c] = std::uint32_t(m_parts.size()) << 8 | std::uint32_t(form.size());
            m_parts.insert(m_parts.end(), form.begin(), form.end());
            // A starter of the plane with marks of the plane in their order.
            bool letter = partClass(form[0]) == 0;
            for (std::size_t k = 0; k < form.size(); ++k)
                letter = letter && partCode(form[k]) < 0x10000 && !QChar::isSurrogate(partCode(form[k])) &&
                         (k == 0 || (partClass(form[k]) != 0 && partClass(form[k]) >= partClass(form[k - 1])));
            if (letter && form.size() < 16) {
                m_letter[c] = Letter{std::uint32_t(m_units.size()), std::uint8_t(form.size()),
                                     std::uint8_t(partClass(form.back()))};
                for (FormPart p : form)
                    m_units.push_back(char16_t(partCode(p)));
            }
        }
    }

    // A character whose form is one letter by itself: its units, and the
    // combining class of its last (0 when it is the starter alone).
    struct Letter
    {
        std::uint32_t at = 0;
        std::uint8_t size = 0; // 0: the form is not such a letter
        std::uint8_t lastClass = 0;
    };
    const Letter &letter(char16_t c) const { return m_letter[c]; }
    const char16_t *units(const Letter &l) const { return m_units.data() + l.at; }

    // The form of c, not a surrogate.
    std::pair<const FormPart *, const FormPart *> of(char16_t c) const
    {
        const FormPart *p = m_parts.data() + (m_at[c] >> 8);
        return {p, p + (m_at[c] & 0xFF)};
    }
    // The character c stands for in its form by itself, a starter of the
    // plane, or 0 when its form is anything else (a surrogate has none).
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
    std::vector<Letter> m_letter;
    std::vector<char16_t> m_units;
};

const FormTable &formTable()
{
    static const FormTable table;
    return table;
}

// Writes c at w in out (two units where it needs surrogates), w past it.
void writeCodePoint(std::u16string &out, std::size_t &w, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out[w++] = QChar::highSurrogate(c);
        out[w++] = QChar::lowSurrogate(c);
    } else {
        out[w++] = char16_t(c);
    }
}

// Puts the combining marks from position `from` to `to` of a form in their
// canonical order: by combining class, stable within a class.
void putInCanonicalOrder(std::u16string &form, std::size_t from, std::size_t to)
{
    std::vector<char32_t> marks;
    for (std::size_t i = from; i < to;)
        marks.push_back(codePointAt(std::u16string_view(form).substr(0, to), i));
    std::stable_sort(marks.begin(), marks.end(), [](char32_t x, char32_t y) {
        return QChar::combiningClass(x) < QChar::combiningClass(y);
    });
    std::size_t w = from;
    for (char32_t m : marks)
        writeCodePoint(form, w, m);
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
    // Characters whose forms are one starter each keep their places: every
    // one is a letter.
    std::size_t i = 0;
    const auto single = [&](char16_t c) { return table->single(c); };
    if (table) {
        while (i < s.size() && (s[i] == 0 || single(s[i])))
            ++i;
        if (i == s.size()) {
            m_form.resize(s.size());
            std::transform(s.begin(), s.end(), m_form.begin(), single);
            return;
        }
        // The form's length, where the table has every character's form.
        std::size_t length = i;
        for (std::size_t k = i; k < s.size(); ++k) {
            if (QChar::isSurrogate(s[k])) {
                length += 2 * (s.size() - k);
                break;
            }
            const auto [begin, end] = table->of(s[k]);
            length += std::size_t(end - begin);
        }
        m_form.resize(length);
    } else {
        m_form.resize(s.size() + s.size() / 2);
    }
    m_oneByOne = false;
    m_formStarts.reserve(m_form.size());
    m_sourceStarts.reserve(s.size());
    // The form is written at w, and grows where the guess of its length was short.
    std::size_t w = 0;
    const auto put = [&](char32_t c) {
        if (w + 2 > m_form.size())
            m_form.resize(2 * m_form.size() + 2);
        writeCodePoint(m_form, w, c);
    };
    for (; w < i; ++w) {
        m_form[w] = single(s[w]);
        m_formStarts.set(w);
        m_sourceStarts.set(w);
    }
    // The combining marks after the last starter go into the form as they
    // come, and are put in their canonical order (by combining class, stable
    // within a class) once the next starter comes, where they are out of it.
    std::size_t marksFrom = w;
    int highest = 0;
    bool unordered = false;
    const auto orderMarks = [&] {
        if (unordered)
            putInCanonicalOrder(m_form, marksFrom, w);
        unordered = false;
        highest = 0;
    };
    std::vector<FormPart> own;
    while (i < s.size()) {
        const std::size_t at = i;
        if (table) {
            // A letter whose form is one in its order: copied as it is.
            const FormTable::Letter &l = table->letter(s[i]);
            if (l.size != 0) {
                orderMarks();
                m_formStarts.set(w);
                m_sourceStarts.set(at);
                if (w + l.size > m_form.size())
                    m_form.resize(2 * m_form.size() + l.size);
                const char16_t *u = table->units(l);
                marksFrom = w + 1;
                for (std::size_t k = 0; k < l.size; ++k)
                    m_form[w++] = u[k];
                highest = l.lastClass;
                ++i;
                continue;
            }
        }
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
            orderMarks();
            m_formStarts.set(w);
            m_sourceStarts.set(at);
        }
        for (const FormPart *p = begin; p != end; ++p) {
            const int c = partClass(*p);
            if (c == 0) {
                orderMarks();
                put(partCode(*p));
                marksFrom = w;
            } else {
                unordered = unordered || c < highest;
                highest = std::max(highest, c);
                put(partCode(*p));
            }
        }
    }
    orderMarks();
    m_form.resize(w);
    // Positions are kept in 32 bits: a form that outgrows them (a text near
    // the longest, its letters decomposing) is more than the engine holds.
    if (m_form.size() > UINT32_MAX)
        throw std::bad_alloc();
    m_formStarts.finish();
    m_sourceStarts.finish();
}

void TextForm::Starts::finish()
{
    m_before.resize(m_bits.size());
    std::uint32_t n = 0;
    for (std::size_t w = 0; w < m_bits.size(); ++w) {
        m_before[w] = n;
        n += std::uint32_t(std::popcount(m_bits[w]));
    }
    m_count = n;
}

bool TextForm::Starts::at(std::size_t p) const
{
    return p / 64 < m_bits.size() && (m_bits[p / 64] >> (p % 64) & 1) != 0;
}

std::size_t TextForm::Starts::before(std::size_t p) const
{
    const std::size_t w = p / 64;
    if (w >= m_bits.size())
        return m_count;
    const std::uint64_t below = (std::uint64_t(1) << (p % 64)) - 1;
    return m_before[w] + std::size_t(std::popcount(m_bits[w] & below));
}

std::size_t TextForm::Starts::nth(std::size_t n) const
{
    // The last word with no more than n letters before it holds the n-th.
    const auto it = std::upper_bound(m_before.begin(), m_before.end(), std::uint32_t(n));
    const std::size_t w = std::size_t(it - m_before.begin()) - 1;
    std::uint64_t bits = m_bits[w];
    for (std::size_t k = n - m_before[w]; k > 0; --k)
        bits &= bits - 1;
    return w * 64 + std::size_t(std::countr_zero(bits));
}

std::optional<std::size_t> TextForm::sourceAt(std::size_t p) const
{
    if (p == m_form.size())
        return m_sourceSize;
    if (m_oneByOne)
        return p < m_form.size() ? std::optional<std::size_t>(p) : std::nullopt;
    if (!m_formStarts.at(p))
        return std::nullopt;
    return m_sourceStarts.nth(m_formStarts.before(p));
}

std::size_t TextForm::formAtOrAfter(std::size_t i) const
{
    if (m_oneByOne)
        return std::min(i, m_form.size());
    const std::size_t n = m_sourceStarts.before(i);
    return n < m_sourceStarts.count() ? m_formStarts.nth(n) : m_form.size();
}

std::size_t TextForm::formAtOrBefore(std::size_t i) const
{
    if (m_oneByOne)
        return std::min(i, m_form.size());
    if (i >= m_sourceSize)
        return m_form.size();
    const std::size_t n = m_sourceStarts.before(i + 1);
    return n == 0 ? 0 : m_formStarts.nth(n - 1);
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
