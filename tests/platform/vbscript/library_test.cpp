// The built-in library below the language: the calendar over its whole
// range, date texts read in several locales, number formats, the RegExp
// object through its dispatch interface, its enumerators and the engine,
// comparison by text, and the run-time errors' texts.

#include "fakehost.h"

#include "platform/com/excepinfo.h"
#include "platform/vbscript/vbsbuiltins.h"
#include "platform/vbscript/vbscase.h"
#include "platform/vbscript/vbsdate.h"
#include "platform/vbscript/vbsformat.h"
#include "platform/vbscript/vbslocale.h"
#include "platform/vbscript/vbsvalue.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace orlix::vbscript::test {
namespace {

std::string narrow(const std::u16string &s)
{
    std::string r;
    for (char16_t c : s)
        r.push_back(c < 128 ? char(c) : '?');
    return r;
}

// Switches the script locale and returns its data. The EXPECT makes an LCID that setScriptLocale
// rejects fail the test rather than pass silently on whatever locale was set before.
const LocaleInfo &locale(LCID lcid)
{
    EXPECT_TRUE(setScriptLocale(lcid));
    return scriptLocale();
}

TEST(VBScriptLibrary, CalendarRunsDayByDayFromYear100To9999)
{
    // Each day follows the one before it: the day, month and year roll over
    // as the Gregorian calendar says, and the weekday steps by one.
    DateParts prev = splitDate(kFirstDate);
    EXPECT_EQ(prev.year, 100);
    EXPECT_EQ(prev.month, 1);
    EXPECT_EQ(prev.day, 1);
    int checked = 0;
    // Starts one day after the first date and stops before kEndDate. Each step compares day d with
    // day d - 1 held in prev, so every day in the range is checked against its predecessor.
    for (double d = kFirstDate + 1; d < kEndDate; d += 1) {
        const DateParts p = splitDate(d);
        // Gregorian leap rule: 1900 is not a leap year (divisible by 100, not by 400), but 2000
        // is.
        const bool leap = (prev.year % 4 == 0 && prev.year % 100 != 0) || prev.year % 400 == 0;
        const int length[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (prev.day < length[prev.month - 1]) {
            ASSERT_EQ(p.day, prev.day + 1) << d;
            ASSERT_EQ(p.month, prev.month) << d;
            ASSERT_EQ(p.year, prev.year) << d;
        } else {
            ASSERT_EQ(p.day, 1) << d;
            // month % 12 + 1 steps 12 to 1, and the year advances only on leaving December.
            ASSERT_EQ(p.month, prev.month % 12 + 1) << d;
            ASSERT_EQ(p.year, prev.year + (prev.month == 12 ? 1 : 0)) << d;
        }
        // Weekdays run 1 to 7, and 7 % 7 + 1 wraps back to 1.
        ASSERT_EQ(p.weekday, prev.weekday % 7 + 1) << d;
        // Round trip: rebuilding the serial from the split parts must give back the same day, so
        // split and join cannot drift apart anywhere in the range.
        ASSERT_EQ(double(daysFromCivil(p.year, p.month, p.day)), d);
        prev = p;
        ++checked;
    }
    EXPECT_EQ(prev.year, 9999);
    EXPECT_EQ(prev.month, 12);
    EXPECT_EQ(prev.day, 31);
    // The loop visits every day after the first, so this count fixes the distance between the two
    // ends of the range.
    EXPECT_EQ(checked, 2958465 + 657434);
    // Day 0 is Saturday 30 December 1899; before it the fraction still runs forward.
    EXPECT_EQ(splitDate(0).weekday, 7);
    // -1.25 has day part -1, which is 29 December 1899, and a fraction of .25 read forward from
    // midnight, giving 06:00 rather than 18:00 on the 28th.
    const DateParts before = splitDate(-1.25);
    EXPECT_EQ(before.day, 29);
    EXPECT_EQ(before.hour, 6);
    // Joining works the other way: for a negative day the time is subtracted, so -1 with 21600
    // seconds gives -1 - 0.25 = -1.25.
    EXPECT_EQ(joinDate(-1, 6 * 3600), -1.25);
    // Times round to the second, into the next day when they must.
    const DateParts late = splitDate(1.0 - 1e-9);
    EXPECT_EQ(late.days, 1);
    EXPECT_EQ(late.hour, 0);
}

TEST(VBScriptLibrary, DateTextsReadInTheLocalesOrder)
{
    struct Case
    {
        LCID lcid;
        const char16_t *text;
        double expected; // -1e9: no date
    };
    // Serial day numbers counted from 30 December 1899; feb1 is one day after jan31.
    const double jan31 = 43861, feb1 = 43862;
    const Case cases[] = {
        {0x0409, u"1/31/2020", jan31},
        {0x0409, u"2/1/2020", feb1},
        {0x0409, u"2020-01-31", jan31},
        {0x0409, u"2020/1/31 12:00", jan31 + 0.5},
        {0x0409, u"Jan 31, 2020", jan31},
        {0x0409, u"Friday, January 31, 2020", jan31},
        {0x0409, u"31-jan-2020", jan31},
        {0x0409, u"1/31/20", jan31},
        {0x0409, u"1/31/30", 10989},          // 1930: two-digit years from 30 on are 19xx
        {0x0409, u"12 PM", 0.5},
        {0x0409, u"12:00:00 AM", 0},
        {0x0409, u"6:00 pm", 0.75},
        {0x0409, u"13:00 PM", -1e9},
        {0x0409, u"25:00", -1e9},
        {0x0409, u"2/29/2021", -1e9},
        {0x0409, u"1/31/2020 x", -1e9},
        {0x0409, u"", -1e9},
        {0x0409, u"5", -1e9},
        {0x0409, u"1/2/3/4", -1e9},
        {0x0409, u"1/1/10000", -1e9},
        {0x0407, u"31.01.2020", jan31},
        {0x0407, u"1.2.2020", feb1},
        {0x0407, u"31. Januar 2020", jan31},
        {0x0407, u"31.01.2020 13:45", jan31 + (13 * 60 + 45) / 1440.0},
        {0x0809, u"1/2/2020", feb1},
        {0x0809, u"31/1/2020", jan31},
        {0x0411, u"2020/01/31", jan31},
    };
    for (const Case &c : cases) {
        // Starts d at the no-date marker, so a failed parse that leaves d untouched cannot pass
        // the value check by accident.
        double d = -1e9;
        const bool ok = parseDateText(c.text, locale(c.lcid), d);
        // Whether the parse succeeds must agree with whether the case expects a date; the value is
        // compared only when both say yes.
        EXPECT_EQ(ok, c.expected != -1e9) << narrow(c.text) << " in " << c.lcid;
        if (ok && c.expected != -1e9) {
            // The tolerance covers time fractions that are not exact in binary, such as 13:45 =
            // 825/1440 of a day.
            EXPECT_NEAR(d, c.expected, 1e-9) << narrow(c.text) << " in " << c.lcid;
        }
    }
    // Puts US English back so that later tests, which parse and format in that locale, do not
    // inherit the last case's locale.
    setScriptLocale(0x0409);
}

TEST(VBScriptLibrary, NumberFormatsRoundHalvesAwayFromZero)
{
    struct Case
    {
        LCID lcid;
        double value;
        NumberStyle style;
        int digits;
        const char16_t *expected;
    };
    const Case cases[] = {
        {0x0409, 2.5, NumberStyle::Number, 0, u"3"},
        {0x0409, -2.5, NumberStyle::Number, 0, u"-3"},
        {0x0409, 1.005, NumberStyle::Number, 2, u"1.01"}, // 15 digits first: 1.00500000000000
        {0x0409, 0.0001, NumberStyle::Number, 2, u"0.00"},
        {0x0409, -0.0001, NumberStyle::Number, 2, u"0.00"},
        {0x0409, 1e15, NumberStyle::Number, 0, u"1,000,000,000,000,000"},
        {0x0409, 123456789.125, NumberStyle::Number, 2, u"123,456,789.13"},
        {0x0409, 0.5, NumberStyle::Percent, -1, u"50.00%"},
        {0x0409, 1234.5, NumberStyle::Currency, -1, u"$1,234.50"},
        {0x0407, 1234.5, NumberStyle::Currency, -1, u"1.234,50\u00a0\u20ac"},
        {0x0407, -1234.5, NumberStyle::Number, 1, u"-1.234,5"},
        {0x040C, 1234.5, NumberStyle::Number, 2, u"1\u202f234,50"},
    };
    for (const Case &c : cases) {
        // Only digits is set per case; every other field keeps NumberFormat's defaults.
        NumberFormat f;
        f.digits = c.digits;
        const std::u16string got = formatNumber(c.value, c.style, f, locale(c.lcid));
        // Both sides go through narrow, so the no-break space, the euro sign and U+202F are only
        // checked as being some non-ASCII character at that position.
        EXPECT_EQ(narrow(got), narrow(c.expected)) << c.value << " in " << c.lcid;
    }
    // Restores US English after the loop left another locale current.
    setScriptLocale(0x0409);
}

// ---- RegExp ----

Variant invoke(IDispatch *obj, const char16_t *name, WORD flags, std::vector<Variant> args,
               HRESULT *hrOut = nullptr, EXCEPINFO *eiOut = nullptr)
{
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    // The name is resolved first, with a null interface ID and locale 0, and an unknown name fails
    // here, naming it.
    EXPECT_EQ(obj->GetIDsOfNames(GUID{}, names, 1, 0, &id), S_OK) << narrow(name);
    // DISPPARAMS holds arguments last-first, so the caller's order is reversed: {a, b} is passed
    // as b, a.
    std::vector<Variant> rev(args.rbegin(), args.rend());
    // A property put must mark its one value as the named argument DISPID_PROPERTYPUT.
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags & DISPATCH_PROPERTYPUT;
    DISPPARAMS dp{reinterpret_cast<VARIANT *>(rev.data()), isPut ? &put : nullptr, UINT(rev.size()),
                  isPut ? 1u : 0u};
    Variant result;
    EXCEPINFO ei{};
    // A put is given no result pointer, so result stays as it was built.
    const HRESULT hr = obj->Invoke(id, GUID{}, 0, flags, &dp, isPut ? nullptr : &result, &ei, nullptr);
    if (hrOut)
        *hrOut = hr;
    // When the caller asks for the exception information, clearing it becomes the caller's job;
    // otherwise it is cleared here so its strings are released.
    if (eiOut)
        *eiOut = ei;
    else
        com::clearExcepInfo(ei);
    return result;
}

Variant get(IDispatch *o, const char16_t *name, std::vector<Variant> args = {})
{
    // Asks for a property get or a method call at once, so Execute, Count, Item and _NewEnum can
    // all be reached through this one helper.
    return invoke(o, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}

void set(IDispatch *o, const char16_t *name, Variant v)
{
    invoke(o, name, DISPATCH_PROPERTYPUT, {v});
}

std::u16string textOf(const VARIANT &v)
{
    return toText(v);
}

ComPtr<IDispatch> newRegExp(const char16_t *pattern, const char16_t *flags)
{
    // Builds the object by its class name, the same path the engine test uses for "New RegExp".
    Variant r = createBuiltinObject(u"regexp");
    EXPECT_EQ(r.vt, VT_DISPATCH);
    ComPtr<IDispatch> re(r.pdispVal);
    set(re.get(), u"Pattern", Variant(pattern));
    // Each of the letters g, i and m turns on its own property. A missing letter sets that
    // property to False explicitly rather than leaving it unset.
    const std::u16string f(flags);
    set(re.get(), u"Global", Variant(f.find(u'g') != std::u16string::npos));
    set(re.get(), u"IgnoreCase", Variant(f.find(u'i') != std::u16string::npos));
    set(re.get(), u"Multiline", Variant(f.find(u'm') != std::u16string::npos));
    return re;
}

// "index:value" of each match, by walking the collection's _NewEnum.
std::u16string matchesOf(IDispatch *re, const char16_t *subject, long *error)
{
    HRESULT hr = S_OK;
    EXCEPINFO ei{};
    // Execute runs with the caller's hr and ei, so a pattern error reaches this function instead
    // of only failing an expectation.
    Variant ms = invoke(re, u"Execute", DISPATCH_METHOD, {Variant(subject)}, &hr, &ei);
    *error = 0;
    if (FAILED(hr)) {
        *error = long(unsigned(ei.scode) & 0xFFFF);
        com::clearExcepInfo(ei);
        // A failed Execute yields no matches, which is why every error case expects an empty match
        // text.
        return {};
    }
    EXPECT_EQ(ms.vt, VT_DISPATCH);
    // _NewEnum is read as a property, and its IUnknown is queried for IEnumVARIANT.
    Variant e = get(ms.pdispVal, u"_NewEnum");
    EXPECT_EQ(e.vt, VT_UNKNOWN);
    ComPtr<IEnumVARIANT> en;
    EXPECT_EQ(e.punkVal->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void **>(en.put())), S_OK);
    std::u16string out;
    VARIANT item;
    ULONG fetched = 0;
    // Stops at S_FALSE or when nothing is fetched, which happens after the last match.
    while (en->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Variant m(item);
        VariantClear(&item);
        if (!out.empty())
            out += u';';
        // Each match is written as "FirstIndex:Value" and matches are joined with ';', e.g.
        // "0:a;6:a".
        out += textOf(get(m.pdispVal, u"FirstIndex")) + u':' + textOf(get(m.pdispVal, u"Value"));
        Variant subs = get(m.pdispVal, u"SubMatches");
        const long n = toLong(get(subs.pdispVal, u"Count"));
        for (long k = 0; k < n; ++k) {
            const Variant s = get(subs.pdispVal, u"Item", {Variant(std::int32_t(k))});
            // A submatch of a group that took no part is VT_EMPTY and is shown as "|-". An empty
            // capture shows as "|" alone, so the two stay distinguishable.
            out += s.vt == VT_EMPTY ? std::u16string(u"|-") : u"|" + textOf(s);
        }
    }
    return out;
}

TEST(VBScriptLibrary, RegExpFollowsTheLanguagesPatternRules)
{
    struct Case
    {
        const char16_t *pattern;
        const char16_t *flags;
        const char16_t *subject;
        const char16_t *matches; // index:value|submatch..., ";" between matches
        long error;
    };
    const Case cases[] = {
        {u"a+?", u"", u"aaa", u"0:a", 0},
        {u"a(?=b)", u"g", u"ab ac ab", u"0:a;6:a", 0},
        {u"a(?!b)", u"g", u"ab ac", u"3:a", 0},
        {u"(a)\\1", u"", u"xaa", u"1:aa|a", 0},
        {u"(a)|b\\1", u"", u"b", u"0:b|-", 0},             // a group not taken part matches nothing
        {u"\\x41\\u00e9\\t", u"", u"A\u00e9\t", u"0:A?\t", 0},
        {u"[\\d-z]+", u"", u"1-z", u"0:1-z", 0},          // "-" beside a class escape is itself
        {u"a{,2}", u"", u"a{,2}", u"0:a{,2}", 0},         // not a quantifier: literal text
        {u"x{2}", u"g", u"xxxxx", u"0:xx;2:xx", 0},
        {u"[]a", u"", u"a", u"", 0},                      // an empty class matches nothing
        {u"[^]", u"", u"\n", u"0:\n", 0},
        {u".", u"g", u"a\nb", u"0:a;2:b", 0},
        {u"^\\w", u"gm", u"ab\ncd\r\nef", u"0:a;3:c;7:e", 0},
        {u"\\w$", u"gm", u"ab\ncd", u"1:b;4:d", 0},
        {u"\\w$", u"g", u"ab\ncd\n", u"", 0},             // without Multiline, $ is the very end
        {u"\u00e9", u"i", u"\u00c9", u"0:?", 0},
        {u"\\bis\\b", u"g", u"this is it", u"5:is", 0},
        {u"\\101", u"", u"A", u"0:A", 0},                 // octal escape, no such group
        {u"", u"g", u"ab", u"0:;1:;2:", 0},
        {u"a(b", u"", u"ab", u"", 5020},
        {u"a)b", u"", u"ab", u"", 5017},
        {u"[ab", u"", u"ab", u"", 5019},
        {u"*a", u"", u"a", u"", 5018},
        {u"a**", u"", u"a", u"", 5018},
        {u"a|+", u"", u"a", u"", 5018},
        {u"^*", u"", u"a", u"", 5018},
        {u"[z-a]", u"", u"a", u"", 5021},
        {u"a{3,2}", u"", u"a", u"", 5017},
        {u"(?<n>a)", u"", u"a", u"", 5017},
        {u"(?<=a)b", u"", u"ab", u"", 5017},
        {u"a\\", u"", u"a", u"", 5017},
    };
    for (const Case &c : cases) {
        // A fresh object per case, so Pattern and the flags of one case cannot leak into the next.
        auto re = newRegExp(c.pattern, c.flags);
        long error = 0;
        const std::u16string got = matchesOf(re.get(), c.subject, &error);
        EXPECT_EQ(error, c.error) << narrow(c.pattern);
        // The expected match text is narrowed too, which is why "0:A?\t" and "0:?" stand for the é
        // and É actually matched.
        EXPECT_EQ(narrow(got), narrow(c.matches)) << narrow(c.pattern);
    }
}

TEST(VBScriptLibrary, RegExpCollectionsIndexCountAndEnumerate)
{
    // Run on "12 3", the pattern matches "12" at 0 and "3" at 3. The second match still has two
    // submatches, the second one empty.
    auto re = newRegExp(u"(\\d)(\\d)?", u"g");
    Variant ms = get(re.get(), u"Execute", {Variant(u"12 3")});
    EXPECT_EQ(toLong(get(ms.pdispVal, u"Count")), 2);
    // Item is the default member; past the end is error 5.
    Variant second = invoke(ms.pdispVal, u"Item", DISPATCH_PROPERTYGET, {Variant(std::int32_t(1))});
    EXPECT_EQ(textOf(second), u"3");
    HRESULT hr = S_OK;
    EXCEPINFO ei{};
    // Index 2 is one past the last match; the failure comes back as DISP_E_EXCEPTION with error 5
    // in scode's low word.
    invoke(ms.pdispVal, u"Item", DISPATCH_PROPERTYGET, {Variant(std::int32_t(2))}, &hr, &ei);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(unsigned(ei.scode), 0x800A0005u);
    com::clearExcepInfo(ei);
    // Two enumerators of one collection walk apart; Skip, Reset and Clone.
    Variant e1 = get(ms.pdispVal, u"_NewEnum");
    ComPtr<IEnumVARIANT> en;
    ASSERT_EQ(e1.punkVal->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void **>(en.put())), S_OK);
    VARIANT items[3];
    ULONG n = 0;
    // Asking for three items when two remain fetches two and returns S_FALSE. Each fetched item
    // must then be cleared by the caller.
    EXPECT_EQ(en->Next(3, items, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    VariantClear(&items[0]);
    VariantClear(&items[1]);
    // Reset and then Skip(1) leave the enumerator on the second match, where the clone starts too.
    EXPECT_EQ(en->Reset(), S_OK);
    EXPECT_EQ(en->Skip(1), S_OK);
    ComPtr<IEnumVARIANT> copy;
    ASSERT_EQ(en->Clone(copy.put()), S_OK);
    EXPECT_EQ(copy->Next(1, items, &n), S_OK);
    Variant last(items[0]);
    VariantClear(&items[0]);
    EXPECT_EQ(textOf(get(last.pdispVal, u"Value")), u"3");
    // The optional group is still counted, so the submatch count is two even though the second
    // group matched nothing.
    EXPECT_EQ(get(get(last.pdispVal, u"SubMatches").pdispVal, u"Count").lVal, 2);
    EXPECT_EQ(en->Next(1, items, &n), S_OK); // the original has not moved with its copy
    VariantClear(&items[0]);
    // After its one remaining item the original enumerator is at the end.
    EXPECT_EQ(en->Next(1, items, &n), S_FALSE);
}

TEST(VBScriptLibrary, RegExpRunsThroughTheEngine)
{
    // The object a script's "New RegExp" makes, reached by late binding.
    EngineFixture f;
    Variant re = createBuiltinObject(u"regexp");
    // Makes the object a visible named item, so scripts reach it as "re" through late binding.
    f.addItem(u"re", SCRIPTITEM_ISVISIBLE, re.punkVal);
    // Doubled quotes in the script text give the pattern (\w+)\s(\w+), two words with one blank
    // between them.
    ASSERT_EQ(f.run(u"re.Pattern = \"(\\w+)\\s(\\w+)\"\nre.Global = True\n"), S_OK);
    EXPECT_EQ(f.text(u"re.Replace(\"John Smith, Ann Lee\", \"$2 $1\")"), u"Smith John, Lee Ann");
    // Global matching on "a b c d" finds "a b" and then "c d", so the count is 2.
    EXPECT_EQ(f.text(u"re.Execute(\"a b c d\").Count"), u"2");
    ASSERT_EQ(f.run(u"Set ms = re.Execute(\"a b c d\")\n"), S_OK);
    // ms(1) goes through the default Item to "c d", whose first submatch is "c".
    EXPECT_EQ(f.text(u"ms(1).SubMatches(0)"), u"c");
    // "ab" has no whitespace, so the two-word pattern cannot match.
    EXPECT_EQ(f.text(u"re.Test(\"ab\")"), u"False");
    EXPECT_EQ(f.text(u"re"), u"<error>"); // no default member
    // Clears earlier errors, so the single error counted next comes only from the bad pattern.
    f.site->errors.clear();
    f.run(u"re.Pattern = \"[\"\nre.Test \"x\"\n");
    ASSERT_EQ(f.site->errors.size(), 1u);
    // 5019 is the same number the pattern table expects for "[ab".
    EXPECT_EQ(unsigned(f.site->errors[0].scode), 0x800A0000u + 5019u);
    EXPECT_EQ(narrow(f.site->errors[0].description), "Expected ']' in regular expression");
    EXPECT_EQ(createBuiltinObject(u"nosuchclass").vt, VT_EMPTY);
}

TEST(VBScriptLibrary, DatesReachMembersThatTakeTexts)
{
    // A date handed to a member taking a text becomes the locale's text.
    EngineFixture f;
    Variant d;
    ASSERT_EQ(f.eval(u"#1/31/2020 1:45 PM#", d), S_OK);
    ASSERT_EQ(d.vt, VT_DATE);
    Variant s;
    // The expected text is the US English form, the locale the earlier tests leave set.
    ASSERT_EQ(VariantChangeType(&s, &d, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(s.bstrVal, SysStringLen(s.bstrVal)), u"1/31/2020 1:45:00 PM");
}

// ---- comparison by text ----

// Texts chosen to break a shortcut for ASCII and the general way's letters:
// the edges of A-Z, marks out of their canonical order, marks that open a
// text, characters that decompose, fold, or fold into a starter, Hangul,
// surrogate pairs.
std::vector<std::u16string> textCases()
{
    std::u16string ascii;
    // Every ASCII code unit except 0, so the ASCII shortcut's whole range is covered in a single
    // text.
    for (char16_t c = 1; c < 128; ++c)
        ascii.push_back(c);
    return {u"",
            u"@AZ[`az{",
            ascii,
            u"Orlix",
            u"oRLIX",
            u"orl",
            u"x",
            u"X",
            u"e\u0301",
            u"\u00e9",
            u"\u00c9cole",
            u"E\u0301COLE",
            u"caf\u00e9",
            u"cafe\u0301!",
            u"e\u0323\u0301",
            u"e\u0301\u0323",
            u"\u1e69",
            u"S\u0307\u0323",
            u"\u0301e",
            u"\u0301",
            u"\u212b",
            u"\u00e5",
            u"\u212a",
            u"k",
            u"\u0130",
            u"i\u0307",
            u"\u0131",
            u"I",
            u"\u01c5",
            u"\u01c6",
            u"\u0345",
            u"\u03b9",
            u"\u1fb3",
            u"\u03b1\u0345",
            u"\uac00",
            u"\u1100\u1161",
            u"\U00010400",
            u"\U00010428",
            u"\U0001d15e",
            u"stra\u00dfe",
            u"STRASSE",
            u"\ufb01",
            u"fi",
            u"a\u0308",
            u"\u00e4b",
            u"b",
            u"\u00e9\u00e9\u00c9",
            u"x\u00e9x\u00c9\u0301",
            // Letters whose forms are one character each, then one that is not:
            // a mark at the end, a letter that decomposes, a surrogate pair.
            u"\u00f1\u00d1\u0301",
            u"\u00f1\u00d1",
            u"\u00d1e\u0301",
            u"\u00d1\u00e9",
            u"\u00d1\U00010400",
            u"\u00e7\u0327",
            u"\u00df",
            u"SS",
            u"\u1e9e",
            u"\u0130stanbul",
            u"i\u0307stanbul",
            u"\u0903",
            u"\u0915\u0903",
            u"\u00e9\u0903"};
}

// Unicode's canonical caseless form by Qt's normalization, character by
// character folded.
QString referenceForm(const std::u16string &s)
{
    // Decomposes first, so a precomposed letter and its letter-plus-mark spelling fold alike.
    // U+212B becomes A plus U+030A, which folds to a plus U+030A.
    const QString d = QString::fromStdU16String(s).normalized(QString::NormalizationForm_D);
    QString folded;
    for (char32_t c : d.toUcs4()) {
        // Folds one code point at a time, so each character maps to exactly one character; ß stays
        // ß and is not expanded to "ss".
        const char32_t f = QChar::toCaseFolded(c);
        folded += QString::fromUcs4(&f, 1);
    }
    // Normalizes again, because folding can yield characters that decompose or that leave marks
    // out of canonical order.
    return folded.normalized(QString::NormalizationForm_D);
}

int referenceCompare(const std::u16string &a, const std::u16string &b)
{
    const QString x = referenceForm(a), y = referenceForm(b);
    const auto withoutMarks = [](const QString &s) {
        QString r;
        for (char32_t c : s.toUcs4())
            if (!QChar::isMark(c))
                r += QString::fromUcs4(&c, 1);
        return r;
    };
    int c = withoutMarks(x).compare(withoutMarks(y));
    if (c == 0)
        c = x.compare(y);
    // Reduces QString::compare's result of any size to -1, 0 or 1, so it can be compared directly
    // with compareText.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string shown(const std::u16string &s)
{
    std::string r;
    for (char16_t c : s)
        r += c < 128 && c >= 32 ? std::string(1, char(c)) : "\\u" + std::to_string(unsigned(c));
    return r;
}

bool operator==(const std::optional<TextSearch::Match> &a,
                const std::optional<TextSearch::Match> &b)
{
    // Two misses are equal, a miss and a hit are not, and two hits must agree on position and
    // length.
    return a.has_value() == b.has_value() &&
           (!a || (a->position == b->position && a->length == b->length));
}

TEST(VBScriptLibrary, TextComparisonTakesTheShortcutAndTheGeneralWayAlike)
{
    const std::vector<std::u16string> cases = textCases();
    for (const std::u16string &s : cases) {
        // The general way's form must equal the reference built with Qt, and the default way must
        // then produce the same form.
        EXPECT_EQ(QString::fromStdU16String(TextForm(s, true).form()), referenceForm(s))
            << shown(s);
        EXPECT_EQ(TextForm(s).form(), TextForm(s, true).form()) << shown(s);
    }
    for (const std::u16string &a : cases) {
        for (const std::u16string &b : cases) {
            SCOPED_TRACE(shown(a) + " / " + shown(b));
            const int c = compareText(a, b);
            // Every ordered pair is compared both ways, including a text with itself, and the sign
            // must match the reference.
            EXPECT_EQ(c, compareText(a, b, true));
            EXPECT_EQ(c, referenceCompare(a, b));
            const TextSearch fast(a, b, true), general(a, b, true, true);
            // i runs one past the end of a, so both searches are also checked from a start beyond
            // the text.
            for (std::size_t i = 0; i <= a.size() + 1; ++i) {
                EXPECT_TRUE(fast.first(i) == general.first(i)) << "first from " << i;
                EXPECT_TRUE(fast.last(i) == general.last(i)) << "last to " << i;
            }
            // Texts equal by text are found in each other, whole; a match of
            // the whole text is found only where they are equal.
            const std::optional<TextSearch::Match> whole = fast.first(0);
            // A match of the whole text must start at 0 and cover every code unit of a.
            const bool isWhole = whole && whole->position == 0 && whole->length == a.size();
            EXPECT_EQ(isWhole, c == 0);
            // A match is equal by text to what was looked for.
            if (whole) {
                // Whatever span is found must itself compare equal to b, so a hit can never be a
                // near miss.
                EXPECT_EQ(compareText(a.substr(whole->position, whole->length), b), 0);
            }
        }
    }
}

// Every character of the Basic Multilingual Plane, alone, after a letter and
// before marks, takes the same form by the shortcuts as by the general way,
// and is found in a text at the same place.
TEST(VBScriptLibrary, EveryCharactersFormIsTheSameByEitherWay)
{
    for (char32_t c = 0; c < 0x10000; ++c) {
        // A lone surrogate is not a character, so surrogates are only tested in the pairs of
        // textCases.
        if (QChar::isSurrogate(c))
            continue;
        const char16_t u = char16_t(c);
        // Three settings for each character: alone; after ñ and before U+0301 then U+0323, which
        // is out of canonical order because dot below sorts before acute; and before é and x.
        for (const std::u16string &s : {std::u16string(1, u), u"\u00f1" + std::u16string(1, u) + u"\u0301\u0323",
                                        std::u16string(1, u) + u"\u00e9x"}) {
            const TextForm fast(s), general(s, true);
            ASSERT_EQ(fast.form(), general.form()) << shown(s);
            // Every position in the form, including the end, must map back to the same source
            // index both ways.
            for (std::size_t p = 0; p <= fast.form().size(); ++p)
                ASSERT_EQ(fast.sourceAt(p), general.sourceAt(p)) << shown(s) << " at " << p;
            // Every source index, including the end, must map forward to the same form position
            // both ways, searching after and before.
            for (std::size_t i = 0; i <= s.size(); ++i) {
                ASSERT_EQ(fast.formAtOrAfter(i), general.formAtOrAfter(i)) << shown(s) << " at " << i;
                ASSERT_EQ(fast.formAtOrBefore(i), general.formAtOrBefore(i)) << shown(s) << " at " << i;
            }
        }
    }
}

// ---- run-time errors ----

TEST(VBScriptLibrary, ErrRaiseGivesEveryRunTimeErrorsText)
{
    // Error numbers are positive, so 0 lets the first row pass the ordering check.
    long previous = 0;
    for (const RuntimeError &row : runtimeErrors()) {
        const std::string n = std::to_string(row.number);
        SCOPED_TRACE(n);
        EXPECT_GT(row.number, previous) << "the table is ordered by number";
        previous = row.number;
        // A new engine per error, so each run records exactly one error of its own.
        EngineFixture f;
        // Raises with only a number, so the description must come from the run-time error table.
        f.run(u"Err.Raise " + std::u16string(n.begin(), n.end()));
        ASSERT_EQ(f.site->errors.size(), 1u);
        // The low word of scode is the error number, as in the RegExp errors above.
        EXPECT_EQ(f.site->errors[0].scode & 0xFFFF, row.number);
        EXPECT_EQ(f.site->errors[0].description, row.text);
    }
}

} // namespace
} // namespace orlix::vbscript::test
