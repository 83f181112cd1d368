/*
 * Implements the scripting language's RegExp object and its Match, MatchCollection and SubMatches
 * results as late-bound dispatch objects that run on QRegularExpression. A pattern is first
 * rewritten by Translator into PCRE2 syntax, then compiled once and cached in the RegExp until
 * Pattern or a flag changes; Test, Execute and Replace all go through that cached expression. Each
 * object resolves names through its static kMembers table in idsOf and answers Invoke through its
 * own call(), with LateBound turning thrown script errors into EXCEPINFO. Match objects hold
 * copies of the matched texts, so they do not depend on the RegExp or its subject afterwards.
 */
#include "platform/vbscript/vbsregexp.h"

#include "platform/com/comobject.h"
#include "platform/com/enumvariant.h"
#include "platform/com/excepinfo.h"
#include "platform/com/latebound.h"
#include "platform/vbscript/vbsvalue.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

namespace orlix::vbscript {

namespace {

// Thrown by Translator::fail to leave the recursive descent at once; translateRegExp catches it
// and returns its number.
struct PatternError
{
    long number;
};

// Reads a pattern of the language's syntax and writes the same pattern for
// PCRE2: literal characters as \x{...}, the line rules of ^ and $ and the
// character classes spelled out, so nothing depends on PCRE2's own defaults.
class Translator
{
public:
    // The pattern is held as a view, so the text behind p must outlive the Translator; multiline
    // only changes how ^ and $ are written.
    Translator(std::u16string_view p, bool multiline) : m_p(p), m_multiline(multiline) {}

    // Groups are counted before translation so that a back reference can name a group that opens
    // later in the pattern. disjunction() stops at an unmatched ")", which is why anything left
    // afterwards is an error. groups is written only on success.
    std::u16string run(int &groups)
    {
        m_groups = countGroups();
        disjunction();
        if (m_i < m_p.size())
            fail(vbeReSyntax); // a ")" without its "("
        groups = m_groups;
        return m_out;
    }

private:
    // Never returns; every error in the translation ends here with one of the vbeRe numbers.
    [[noreturn]] static void fail(long n) { throw PatternError{n}; }

    bool at(char16_t c) const { return m_i < m_p.size() && m_p[m_i] == c; }

    // Counts capturing "(": an escaped character is skipped with its backslash, and nothing inside
    // [...] counts. "(?" does not count. Example: "(a)(?:b)[(]\(" gives 1.
    int countGroups() const
    {
        int n = 0;
        bool inClass = false;
        for (std::size_t i = 0; i < m_p.size(); ++i) {
            const char16_t c = m_p[i];
            if (c == '\\') {
                ++i;
            } else if (inClass) {
                if (c == ']')
                    inClass = false;
            } else if (c == '[') {
                inClass = true;
            } else if (c == '(' && !(i + 1 < m_p.size() && m_p[i + 1] == '?')) {
                ++n;
            }
        }
        return n;
    }

    // ASCII letters and digits are copied as they are; every other character becomes \x{hex}, so
    // PCRE2 never reads it as syntax. Example: "." becomes \x{2e} and a space \x{20}.
    void literal(char32_t c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            m_out.push_back(char16_t(c));
            return;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\x{%x}", unsigned(c));
        for (const char *q = buf; *q; ++q)
            m_out.push_back(char16_t(*q));
    }

    // Alternatives are copied with their "|" between them; an empty alternative, as in "a|",
    // writes nothing.
    void disjunction()
    {
        alternative();
        while (at('|')) {
            ++m_i;
            m_out.push_back('|');
            alternative();
        }
    }

    // Stops at "|" or ")" so that the enclosing disjunction or group decides what they mean.
    void alternative()
    {
        while (m_i < m_p.size() && !at('|') && !at(')'))
            term();
    }

    // \x and \u: the code of so many hex digits, or -1 (then the letter itself).
    long hexEscape(std::size_t digits)
    {
        // A too-short or non-hex run leaves m_i unmoved, so the caller can fall back to the letter
        // itself.
        const long v = hexNumber(m_p.substr(m_i), digits);
        if (v >= 0)
            m_i += digits;
        return v;
    }

    // A character escape after the backslash; returns the code, or -1 for a
    // class escape (\d ...) that it wrote itself.
    long characterEscape(bool inClass)
    {
        // A trailing lone backslash is a syntax error.
        if (m_i >= m_p.size())
            fail(vbeReSyntax);
        const char16_t c = m_p[m_i++];
        switch (c) {
        // Class escapes are copied unchanged, since PCRE2 spells them the same way.
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
            m_out.push_back('\\');
            m_out.push_back(c);
            return -1;
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        case 'f': return '\f';
        case 'v': return '\v';
        // Inside a class \b is the backspace; outside it term() has already taken \b as a word
        // boundary.
        case 'b': return inClass ? 8 : -2;
        case 'c':
            // A control escape takes the letter's code modulo 32, so both \cA and \ca give 1.
            if (m_i < m_p.size() && ((m_p[m_i] >= 'a' && m_p[m_i] <= 'z') || (m_p[m_i] >= 'A' && m_p[m_i] <= 'Z')))
                return m_p[m_i++] % 32;
            // Stepping back leaves the "c" to be read as the next character.
            --m_i; // "\c" without a letter is a backslash and a "c"
            return '\\';
        case 'x': {
            // Example: "\x4" has too few digits, so the result is "x" and the "4" is read next.
            const long v = hexEscape(2);
            return v < 0 ? 'x' : v;
        }
        case 'u': {
            const long v = hexEscape(4);
            return v < 0 ? 'u' : v;
        }
        default:
            // Digits are taken only while the value stays at most 0377. Example: "\400" reads 4,
            // then 4*8+0 = 32, then stops because 32*8 = 256 is too large; the result is 32
            // followed by a literal "0".
            if (c >= '0' && c <= '7') {
                // An octal escape of up to three digits (at most \377).
                long v = c - '0';
                for (int k = 0; k < 2 && m_i < m_p.size() && m_p[m_i] >= '0' && m_p[m_i] <= '7' &&
                                v * 8 + (m_p[m_i] - '0') <= 0377;
                     ++k)
                    v = v * 8 + (m_p[m_i++] - '0');
                return v;
            }
            // Any other escaped character stands for itself, e.g. "\." is a dot.
            return c;
        }
    }

    // Translates [...] member by member; a "-" right before "]", as in "[a-]", is read as a
    // literal member. Running out of text before "]" fails with vbeReExpBracket.
    void characterClass()
    {
        ++m_i; // [
        bool negated = false;
        if (at('^')) {
            negated = true;
            ++m_i;
        }
        // An empty class can never match, written as (?!); its negation "[^]" matches any
        // character, newlines included.
        if (at(']')) {
            ++m_i;
            m_out += negated ? u"[\\s\\S]" : u"(?!)";
            return;
        }
        m_out += negated ? u"[^" : u"[";
        while (true) {
            if (m_i >= m_p.size())
                fail(vbeReExpBracket);
            if (at(']')) {
                ++m_i;
                break;
            }
            // classAtom has already written lo; a range writes only "-" and hi after it.
            long lo = classAtom();
            if (at('-') && m_i + 1 < m_p.size() && m_p[m_i + 1] != ']') {
                ++m_i;
                // mark is where hi's text starts, so the "-" can be inserted before it or hi's
                // text rewritten.
                const std::size_t mark = m_out.size();
                const long hi = classAtom();
                // Example: "[\d-z]" becomes [\d\x{2d}z], a class of digits, "-" and "z".
                if (lo < 0 || hi < 0) {
                    // A class escape at either end: the "-" is itself.
                    m_out.insert(mark, u"\\x{2d}");
                    continue;
                }
                // Example: "[z-a]" fails with vbeReRange, since 'z' is above 'a'.
                if (hi < lo)
                    fail(vbeReRange);
                // hi's text is dropped and written again after the "-", so the range is lo-hi in
                // escaped form.
                m_out.erase(mark);
                m_out.push_back('-');
                literal(char32_t(hi));
                continue;
            }
        }
        m_out.push_back(']');
    }

    // One member of a class, written out; its code, or -1 for a class escape.
    long classAtom()
    {
        // Callers check that m_i is in range and not at "]" before calling.
        const char16_t c = m_p[m_i];
        if (c == '\\') {
            ++m_i;
            const long v = characterEscape(true);
            if (v >= 0)
                literal(char32_t(v));
            return v;
        }
        ++m_i;
        literal(c);
        return c;
    }

    // Only looks ahead: reports a quantifier's bounds and where it ends without moving m_i. hi is
    // -1 for no upper bound. Example: "{3,}" gives lo 3, hi -1; "{,3}" and "{3" are not
    // quantifiers and return false. Each number is clamped at 1000000 so long digit runs cannot
    // overflow.
    bool quantifierAhead(std::size_t &end, long &lo, long &hi) const
    {
        std::size_t i = m_i;
        const char16_t c = m_p[i];
        if (c == '*' || c == '+' || c == '?') {
            lo = c == '+' ? 1 : 0;
            hi = c == '?' ? 1 : -1;
            end = i + 1;
            return true;
        }
        if (c != '{')
            return false;
        ++i;
        auto number = [&](long &v) {
            const std::size_t start = i;
            v = 0;
            while (i < m_p.size() && m_p[i] >= '0' && m_p[i] <= '9') {
                v = std::min(v * 10 + (m_p[i] - '0'), 1000000L);
                ++i;
            }
            return i > start;
        };
        if (!number(lo))
            return false;
        hi = lo;
        if (i < m_p.size() && m_p[i] == ',') {
            ++i;
            if (!number(hi))
                hi = -1;
        }
        if (i >= m_p.size() || m_p[i] != '}')
            return false;
        end = i + 1;
        return true;
    }

    // Translates one atom, then an optional quantifier after it.
    void term()
    {
        const char16_t c = m_p[m_i];
        bool quantifiable = true;
        switch (c) {
        case '^':
            ++m_i;
            // With multiline, ^ matches at the start or after any of \n, \r, U+2028 and U+2029;
            // otherwise only at the very start of the subject.
            m_out += m_multiline ? u"(?:\\A|(?<=[\\n\\r\\x{2028}\\x{2029}]))" : u"\\A";
            quantifiable = false;
            break;
        case '$':
            ++m_i;
            // $ likewise matches before one of those line terminators or at the very end; \z, not
            // $, so a trailing newline is never skipped over.
            m_out += m_multiline ? u"(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)" : u"\\z";
            quantifiable = false;
            break;
        case '.':
            ++m_i;
            // A dot matches any character except the four line terminators, whatever PCRE2's
            // newline settings are.
            m_out += u"[^\\n\\r\\x{2028}\\x{2029}]";
            break;
        case '[':
            characterClass();
            break;
        case '(': {
            ++m_i;
            if (at('?')) {
                ++m_i;
                // Only "(?:", "(?=" and "(?!" are accepted; "(?<" and any other "(?" fail with
                // vbeReSyntax.
                if (!(at(':') || at('=') || at('!')))
                    fail(vbeReSyntax);
                m_out += u"(?";
                m_out.push_back(m_p[m_i++]);
            } else {
                m_out.push_back('(');
            }
            disjunction();
            if (!at(')'))
                fail(vbeReExpParen);
            ++m_i;
            m_out.push_back(')');
            break;
        }
        case ')':
            fail(vbeReSyntax);
        case '*': case '+': case '?':
            fail(vbeReQuantifier);
        // A "{" that opens a complete quantifier with nothing before it is an error; otherwise it
        // is a literal brace, as in "a{" or "{x}".
        case '{': {
            std::size_t end;
            long lo, hi;
            if (quantifierAhead(end, lo, hi))
                fail(vbeReQuantifier);
            ++m_i;
            literal('{');
            break;
        }
        case '\\': {
            ++m_i;
            // Word boundaries \b and \B are copied and, like ^ and $, cannot be quantified.
            if (m_i < m_p.size() && (m_p[m_i] == 'b' || m_p[m_i] == 'B')) {
                m_out.push_back('\\');
                m_out.push_back(m_p[m_i++]);
                quantifiable = false;
                break;
            }
            if (m_i < m_p.size() && m_p[m_i] >= '1' && m_p[m_i] <= '9') {
                // A back reference when so many groups exist, else an octal
                // escape (or the digit itself).
                std::size_t j = m_i;
                long n = 0;
                // The first pass reads digits while the number is still no larger than the group
                // count. Example with 2 groups: "\12" reads 1, then 12, and stops because 12 is
                // more than 2.
                while (j < m_p.size() && m_p[j] >= '0' && m_p[j] <= '9' && n <= m_groups)
                    n = n * 10 + (m_p[j++] - '0');
                // The second pass keeps only the digits that still name a group: with 2 groups
                // "\12" becomes group 1 followed by a literal "2". With no groups "\1" keeps
                // nothing and falls through to the octal escape 1.
                if (n > m_groups) { // take the longest prefix that names a group
                    j = m_i;
                    n = 0;
                    while (j < m_p.size() && m_p[j] >= '0' && m_p[j] <= '9' &&
                           n * 10 + (m_p[j] - '0') <= m_groups)
                        n = n * 10 + (m_p[j++] - '0');
                }
                if (n >= 1 && n <= m_groups) {
                    m_i = j;
                    // A group that has not taken part matches nothing.
                    const std::string num = std::to_string(n);
                    // Written as (?(n)\g{n}): when group n has not captured, the condition is
                    // false and the reference matches the empty string.
                    m_out += u"(?(" + std::u16string(num.begin(), num.end()) + u")\\g{" +
                             std::u16string(num.begin(), num.end()) + u"})";
                    break;
                }
                // "\8" or "\9" that names no group is the digit itself.
                if (m_p[m_i] >= '8') {
                    literal(m_p[m_i++]);
                    break;
                }
            }
            const long v = characterEscape(false);
            if (v >= 0)
                literal(char32_t(v));
            break;
        }
        default:
            ++m_i;
            literal(c);
            break;
        }
        // An atom at the end of the pattern has no quantifier to read.
        if (m_i >= m_p.size())
            return;
        std::size_t end;
        long lo, hi;
        if (!quantifierAhead(end, lo, hi))
            return;
        if (!quantifiable)
            fail(vbeReQuantifier);
        // Example: "a{5,2}" fails here, as do bounds above 65535 such as "a{70000}".
        if (hi >= 0 && hi < lo)
            fail(vbeReSyntax);
        if (lo > 65535 || hi > 65535)
            fail(vbeReSyntax);
        // The quantifier's own text is copied as written, since PCRE2 reads *, +, ?, {n}, {n,} and
        // {n,m} the same way.
        m_out.append(m_p.substr(m_i, end - m_i));
        m_i = end;
        // A "?" right after the quantifier makes it lazy and is copied with it.
        if (at('?')) {
            m_out.push_back('?');
            ++m_i;
        }
        if (m_i < m_p.size()) {
            std::size_t e2;
            long l2, h2;
            if (quantifierAhead(e2, l2, h2))
                fail(vbeReQuantifier);
        }
    }

    // The pattern being read; m_i is the index of the next unread character in it.
    std::u16string_view m_p;
    bool m_multiline;
    std::size_t m_i = 0;
    // Number of capturing groups in the whole pattern, set by run() before translation starts.
    int m_groups = 0;
    // The translated PCRE2 pattern, built up in order as the terms are read.
    std::u16string m_out;
};

// Fills ei, when given, with the script error number combined into scode, the description and the
// runtime-error source, and returns DISP_E_EXCEPTION so the caller reads them from ei.
HRESULT fail(EXCEPINFO *ei, long number, const char16_t *text)
{
    if (ei) {
        *ei = EXCEPINFO{};
        ei->scode = HRESULT(0x800A0000u | unsigned(number));
        ei->bstrDescription = SysAllocString(text);
        ei->bstrSource = SysAllocString(u"Microsoft VBScript runtime error");
    }
    return DISP_E_EXCEPTION;
}

// DISPPARAMS keeps arguments in reverse order, so the i-th written argument is counted from the
// end. Example: with cArgs 2, argument 0 is rgvarg[1].
const VARIANT &argument(DISPPARAMS *p, UINT i) // from the first, as written
{
    return direct(p->rgvarg[p->cArgs - 1 - i]);
}

// The UTF-16 units are passed over as they are, with no conversion or checking.
QString qtext(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Names and ids of a late-bound object's members.
struct Member
{
    const char16_t *name;
    DISPID id;
};

// Every id is first set to DISPID_UNKNOWN and only names[0] is looked up. A null name is treated
// as empty. The member tables here are all lower case and the name goes through foldName before
// the exact comparison. When more than one name is asked for, ids[0] is still filled but the call
// reports DISP_E_UNKNOWNNAME.
HRESULT idsOf(const Member *members, std::size_t count, LPOLESTR *names, UINT n, DISPID *ids)
{
    if (!names || !ids || n == 0)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT k = 0; k < n; ++k)
        ids[k] = DISPID_UNKNOWN;
    const std::u16string want = foldName(names[0] ? std::u16string_view(names[0]) : std::u16string_view());
    for (std::size_t i = 0; i < count; ++i) {
        if (want == members[i].name) {
            ids[0] = members[i].id;
            return n > 1 ? DISP_E_UNKNOWNNAME : S_OK;
        }
    }
    hr = DISP_E_UNKNOWNNAME;
    return hr;
}

// A dispatch object reached by name; Derived answers call() and names its type.
template <class Derived, class... More>
class LateBound : public com::LateBoundDispatch<Derived, More...>
{
public:
    // Derived must declare kMembers as a static array of Member for std::size to count it.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID, DISPID *ids) override
    {
        return idsOf(Derived::kMembers, std::size(Derived::kMembers), names, n, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *ei, UINT *) override
    {
        // A null params is treated as a call with no arguments, so each call() can read p->cArgs
        // directly.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (!params)
            params = &none;
        try {
            Variant r;
            const HRESULT hr = static_cast<Derived *>(this)->call(id, flags, params, r);
            // The result is handed over only on success and only when the caller asked for one;
            // otherwise r is released at the end of the try block.
            if (SUCCEEDED(hr) && result)
                r.detachTo(result);
            return hr;
        } catch (const VbsException &e) {
            // A script error raised anywhere in call() reaches the host through EXCEPINFO with its
            // number and description.
            return fail(ei, e.error.number, e.error.description.c_str());
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
};

// A read-only collection: Count, Item (the default member) and _NewEnum.
template <class Derived> class Collection : public LateBound<Derived>
{
public:
    static constexpr Member kMembers[] = {{u"count", 1}, {u"item", DISPID_VALUE}, {u"_newenum", DISPID_NEWENUM}};

    // The items are shared as an immutable vector, so the collection itself cannot change them.
    explicit Collection(std::vector<Variant> items)
        : m_items(std::make_shared<const std::vector<Variant>>(std::move(items)))
    {
    }

    // Every member of a collection is read-only: any property put is refused. Count takes no
    // arguments and Item exactly one.
    HRESULT call(DISPID id, WORD flags, DISPPARAMS *p, Variant &r)
    {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            return DISP_E_MEMBERNOTFOUND;
        switch (id) {
        case 1:
            if (p->cArgs)
                return DISP_E_BADPARAMCOUNT;
            r = Variant(std::int32_t(m_items->size()));
            return S_OK;
        case DISPID_VALUE: {
            if (p->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            // Item takes an index from 0; an index below 0 or at Count or above raises
            // vbeInvalidCall.
            const long i = toLong(argument(p, 0));
            if (i < 0 || std::size_t(i) >= m_items->size())
                raise(vbeInvalidCall);
            r = (*m_items)[std::size_t(i)];
            return S_OK;
        }
        case DISPID_NEWENUM: {
            // The enumerator receives its own copy of the items as com::Variant values.
            std::vector<com::Variant> values(m_items->begin(), m_items->end());
            IEnumVARIANT *e = nullptr;
            const HRESULT hr = com::createVariantEnumerator(std::move(values), &e);
            if (FAILED(hr))
                return hr;
            r.vt = VT_UNKNOWN;
            r.punkVal = e; // the enumerator's reference passes to r
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    std::shared_ptr<const std::vector<Variant>> m_items;
};

// The type names are the language's interfaces of these objects.
class SubMatches : public Collection<SubMatches>
{
public:
    using Collection::Collection;
    static std::u16string_view typeName() { return u"ISubMatches"; }
};

class MatchCollection : public Collection<MatchCollection>
{
public:
    using Collection::Collection;
    static std::u16string_view typeName() { return u"IMatchCollection2"; }
};

class Match : public LateBound<Match>
{
public:
    // DISPIDs 1, 2 and 3 are local to Match and unrelated to the ids of the other objects.
    static constexpr Member kMembers[] = {
        {u"value", DISPID_VALUE}, {u"firstindex", 1}, {u"length", 2}, {u"submatches", 3}};
    static std::u16string_view typeName() { return u"IMatch2"; }

    Match(std::u16string value, long firstIndex, std::vector<Variant> groups)
        : m_value(std::move(value)), m_first(firstIndex), m_groups(std::move(groups))
    {
    }

    // Only SubMatches accepts arguments; every other member, read with an argument, returns
    // DISP_E_BADPARAMCOUNT.
    HRESULT call(DISPID id, WORD flags, DISPPARAMS *p, Variant &r)
    {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            return DISP_E_MEMBERNOTFOUND;
        if (p->cArgs && id != 3)
            return DISP_E_BADPARAMCOUNT;
        switch (id) {
        case DISPID_VALUE: r = Variant(m_value); return S_OK;
        case 1: r = Variant(std::int32_t(m_first)); return S_OK;
        // Length is the number of UTF-16 units in the matched text.
        case 2: r = Variant(std::int32_t(m_value.size())); return S_OK;
        case 3: {
            // Each read of SubMatches builds a new collection from a copy of the stored groups.
            auto s = com::makeObject<SubMatches>(m_groups);
            // SubMatches(i): arguments go to the collection's default member.
            if (p->cArgs)
                return s->call(DISPID_VALUE, flags, p, r);
            r = Variant(static_cast<IDispatch *>(s.get()));
            return S_OK;
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    std::u16string m_value;
    long m_first;
    std::vector<Variant> m_groups;
};

class RegExp : public LateBound<RegExp>
{
public:
    // The ids run on from 10001 in the order listed, so dIgnoreCase is 10002 and dReplace 10007.
    enum : DISPID { dPattern = 10001, dIgnoreCase, dGlobal, dMultiline, dTest, dExecute, dReplace };
    static constexpr Member kMembers[] = {
        {u"pattern", dPattern}, {u"ignorecase", dIgnoreCase}, {u"global", dGlobal},
        {u"multiline", dMultiline}, {u"test", dTest}, {u"execute", dExecute}, {u"replace", dReplace}};
    static std::u16string_view typeName() { return u"IRegExp2"; }

    HRESULT call(DISPID id, WORD flags, DISPPARAMS *p, Variant &r)
    {
        // Test, Execute and Replace refuse puts; the four properties are read or written depending
        // on this flag.
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        switch (id) {
        case dPattern:
            if (put) {
                if (p->cArgs != 1)
                    return DISP_E_BADPARAMCOUNT;
                m_pattern = toText(argument(p, 0));
                // Changing the pattern drops the cached expression, so the next use translates and
                // compiles again.
                m_compiled.reset();
                return S_OK;
            }
            r = Variant(m_pattern);
            return S_OK;
        case dIgnoreCase:
        case dGlobal:
        case dMultiline: {
            bool &flag = id == dIgnoreCase ? m_ignoreCase : id == dGlobal ? m_global : m_multiline;
            if (put) {
                if (p->cArgs != 1)
                    return DISP_E_BADPARAMCOUNT;
                const bool v = toBool(argument(p, 0));
                // The cache is dropped only when the value actually changes; setting the same
                // value keeps it.
                if (v != flag)
                    m_compiled.reset();
                flag = v;
                return S_OK;
            }
            r = Variant(flag);
            return S_OK;
        }
        case dTest:
        case dExecute:
        case dReplace: {
            if (put)
                return DISP_E_MEMBERNOTFOUND;
            // Test and Execute take just the subject; Replace takes the subject and the
            // replacement text.
            if (p->cArgs != (id == dReplace ? 2u : 1u))
                return DISP_E_BADPARAMCOUNT;
            const std::u16string subject = toText(argument(p, 0));
            // Compiled after the subject has been converted, so a bad pattern is raised only once
            // the arguments have been read.
            const QRegularExpression &re = compiled();
            const QString s = qtext(subject);
            if (id == dTest) {
                r = Variant(re.match(s).hasMatch());
                return S_OK;
            }
            if (id == dExecute) {
                r = execute(re, s);
                return S_OK;
            }
            r = Variant(replace(re, s, toText(argument(p, 1))));
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Translates and compiles on first use and keeps the result until Pattern, IgnoreCase, Global
    // or Multiline changes. A translation error raises its own number; a pattern that PCRE2 still
    // rejects raises vbeReSyntax.
    const QRegularExpression &compiled()
    {
        if (!m_compiled) {
            std::u16string translated;
            int groups = 0;
            if (const long err = translateRegExp(m_pattern, m_multiline, translated, groups))
                raise(err);
            QRegularExpression::PatternOptions opts = QRegularExpression::NoPatternOption;
            if (m_ignoreCase)
                opts |= QRegularExpression::CaseInsensitiveOption;
            auto re = std::make_unique<QRegularExpression>(qtext(translated), opts);
            if (!re->isValid())
                raise(vbeReSyntax);
            m_compiled = std::move(re);
        }
        return *m_compiled;
    }

    // Each match in turn (one unless Global); after an empty match the
    // search goes on one character further.
    template <class F> void eachMatch(const QRegularExpression &re, const QString &s, F f) const
    {
        // A subject checked once, not at every match (a lone surrogate half
        // is matched by nothing, as unchecked it must not be handed on).
        const QRegularExpression::MatchOptions checked =
            QStringView(s).isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                                          : QRegularExpression::NoMatchOption;
        // at may reach s.size() itself, so an empty match at the very end of the subject is still
        // found.
        qsizetype at = 0;
        while (at <= s.size()) {
            const QRegularExpressionMatch m = re.match(s, at, QRegularExpression::NormalMatch, checked);
            if (!m.hasMatch())
                break;
            f(m);
            if (!m_global)
                break;
            // Example: "x*" on "ab" matches empty at 0, 1 and 2; after each one at moves on by
            // one, and at 3 the loop ends, giving three matches.
            at = m.capturedEnd() > m.capturedStart() ? m.capturedEnd() : m.capturedEnd() + 1;
        }
    }

    // Every match becomes a Match object with its text, its start from 0 and one entry per capture
    // group. A group that did not take part is an Empty value, not an empty text.
    Variant execute(const QRegularExpression &re, const QString &s) const
    {
        std::vector<Variant> matches;
        eachMatch(re, s, [&](const QRegularExpressionMatch &m) {
            std::vector<Variant> groups;
            for (int g = 1; g <= re.captureCount(); ++g)
                groups.push_back(m.capturedStart(g) < 0 ? Variant() : Variant(m.captured(g).toStdU16String()));
            auto match = com::makeObject<Match>(m.captured(0).toStdU16String(), long(m.capturedStart()),
                                                std::move(groups));
            matches.emplace_back(static_cast<IDispatch *>(match.get()));
        });
        auto c = com::makeObject<MatchCollection>(std::move(matches));
        return Variant(static_cast<IDispatch *>(c.get()));
    }

    // The replacement text with $1 ... $99, $&, $`, $' and $$ filled in,
    // added to out (a QString, or a Length that counts its characters).
    template <class Out>
    static void expand(Out &out, const QString &with, const QRegularExpressionMatch &m, const QString &s,
                       int groups)
    {
        // A "$" that is the last character, or that starts no known sequence, is kept as it is.
        for (qsizetype i = 0; i < with.size(); ++i) {
            const QChar c = with[i];
            if (c != QLatin1Char('$') || i + 1 >= with.size()) {
                out += c;
                continue;
            }
            const QChar n = with[i + 1];
            if (n == QLatin1Char('$')) {
                out += QLatin1Char('$');
                ++i;
            } else if (n == QLatin1Char('&')) {
                out += m.capturedView(0);
                ++i;
            } else if (n == QLatin1Char('`')) {
                out += QStringView(s).left(m.capturedStart());
                ++i;
            } else if (n == QLatin1Char('\'')) {
                out += QStringView(s).mid(m.capturedEnd());
                ++i;
            } else if (n.isDigit() && n.unicode() < 128) {
                // A second digit is used only when the two-digit number names a group. Example
                // with 5 groups: "$12" is group 1 followed by "2". "$0", or a number above the
                // group count, leaves the "$" and the digits as they are.
                int g = n.unicode() - '0';
                qsizetype used = 1;
                if (i + 2 < with.size() && with[i + 2].unicode() >= '0' && with[i + 2].unicode() <= '9') {
                    const int g2 = g * 10 + (with[i + 2].unicode() - '0');
                    if (g2 >= 1 && g2 <= groups) {
                        g = g2;
                        used = 2;
                    }
                }
                if (g >= 1 && g <= groups) {
                    out += m.capturedView(g);
                    i += used;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
    }

    // Stands in for a QString in expand and build, so the final length is known without building
    // the text.
    struct Length
    {
        std::size_t n = 0;
        Length &operator+=(QChar)
        {
            ++n;
            return *this;
        }
        Length &operator+=(QStringView v)
        {
            n += std::size_t(v.size());
            return *this;
        }
    };

    std::u16string replace(const QRegularExpression &re, const QString &s, const std::u16string &with) const
    {
        const QString w = qtext(with);
        // With no "$" in it, the replacement is inserted as it is and expand is not needed.
        const bool plain = !w.contains(u'$');
        // Where the most the result could come to is past the longest text
        // (a match an empty one at every place, each $ a whole subject), its
        // length is counted first, so that it is refused before it is built.
        const double size = double(s.size());
        // Example: a 10-character subject and a 3-character replacement with one "$" give 10 + 11
        // * (3 + 10) = 153.
        const double most = size + (size + 1) * (double(w.size()) + double(w.count(u'$')) * size);
        // The result, into a text or into a count of its length.
        const auto build = [&](auto &out) {
            qsizetype last = 0;
            eachMatch(re, s, [&](const QRegularExpressionMatch &m) {
                // The text between the previous match and this one is copied unchanged before the
                // replacement.
                out += QStringView(s).mid(last, m.capturedStart() - last);
                if (plain)
                    out += QStringView(w);
                else
                    expand(out, w, m, s, re.captureCount());
                last = m.capturedEnd();
            });
            out += QStringView(s).mid(last);
        };
        // Only when the bound is over maxTextLength() is the exact length counted first and passed
        // to checkTextLength, before any text is built.
        if (most > double(maxTextLength())) {
            Length length;
            build(length);
            checkTextLength(length.n);
        }
        QString out;
        build(out);
        // The built text is checked as well, so the check runs whichever path was taken.
        checkTextLength(std::size_t(out.size()));
        return out.toStdU16String();
    }

    std::u16string m_pattern;
    bool m_ignoreCase = false;
    bool m_global = false;
    bool m_multiline = false;
    std::unique_ptr<QRegularExpression> m_compiled;
};

} // namespace

// Returns 0 with translated and groups filled in, or the vbeRe error number, in which case neither
// is written.
long translateRegExp(std::u16string_view pattern, bool multiline, std::u16string &translated, int &groups)
{
    try {
        Translator t(pattern, multiline);
        translated = t.run(groups);
        return 0;
    } catch (const PatternError &e) {
        return e.number;
    }
}

// The caller receives the reference that makeObject held.
IDispatch *newRegExp()
{
    return com::makeObject<RegExp>().detach();
}

} // namespace orlix::vbscript
