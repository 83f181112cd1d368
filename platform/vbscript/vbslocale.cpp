/*
 * Builds the number, date and currency conventions the script formats and parses with, reading
 * each locale's data from QLocale for the names in a fixed table of LCIDs. infoFor turns an LCID
 * into a LocaleInfo, building it once under a mutex and keeping it for the life of the process.
 * scriptLocale, resetScriptLocale and setScriptLocale then only swap an atomic pointer to one of
 * those cached entries, so reading the current locale takes no lock. resetScriptLocale also
 * registers dateBstr, which writes dates in whatever locale is current when it is called.
 */
#include "platform/vbscript/vbslocale.h"

#include "platform/com/oleauto.h"
#include "platform/vbscript/vbsdate.h"

#include <QLocale>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace orlix::vbscript {

namespace {

// The language's locale numbers and the names of the locales they stand for.
struct LcidName
{
    LCID lcid;
    const char *name;
};
// Searched front to back by both nameOf and lcidOfName, so the first match wins: "es-ES" is listed
// under two numbers, and a lookup by that name returns the earlier one.
constexpr LcidName kLcids[] = {
    {0x0409, "en-US"}, {0x0809, "en-GB"}, {0x0C09, "en-AU"}, {0x1009, "en-CA"},
    {0x1409, "en-NZ"}, {0x1809, "en-IE"}, {0x1C09, "en-ZA"}, {0x4009, "en-IN"},
    {0x0407, "de-DE"}, {0x0807, "de-CH"}, {0x0C07, "de-AT"}, {0x040C, "fr-FR"},
    {0x080C, "fr-BE"}, {0x0C0C, "fr-CA"}, {0x100C, "fr-CH"}, {0x0410, "it-IT"},
    {0x0810, "it-CH"}, {0x0C0A, "es-ES"}, {0x040A, "es-ES"}, {0x080A, "es-MX"},
    {0x0413, "nl-NL"}, {0x0813, "nl-BE"}, {0x0416, "pt-BR"}, {0x0816, "pt-PT"},
    {0x0406, "da-DK"}, {0x040B, "fi-FI"}, {0x0414, "nb-NO"}, {0x041D, "sv-SE"},
    {0x040F, "is-IS"}, {0x0415, "pl-PL"}, {0x0405, "cs-CZ"}, {0x041B, "sk-SK"},
    {0x040E, "hu-HU"}, {0x0418, "ro-RO"}, {0x0402, "bg-BG"}, {0x041A, "hr-HR"},
    {0x0424, "sl-SI"}, {0x0425, "et-EE"}, {0x0426, "lv-LV"}, {0x0427, "lt-LT"},
    {0x0419, "ru-RU"}, {0x0422, "uk-UA"}, {0x0408, "el-GR"}, {0x041F, "tr-TR"},
    {0x040D, "he-IL"}, {0x0401, "ar-SA"}, {0x041E, "th-TH"}, {0x0411, "ja-JP"},
    {0x0412, "ko-KR"}, {0x0804, "zh-CN"}, {0x0404, "zh-TW"}, {0x0C04, "zh-HK"},
    {0x0403, "ca-ES"},
};

const char *nameOf(LCID lcid)
{
    for (const LcidName &l : kLcids)
        if (l.lcid == lcid)
            return l.name;
    return nullptr;
}

// A pattern of the locale service in the language's letters: "AP" is "tt",
// and "h" is the 24-hour clock unless the pattern shows AM/PM. Time-zone
// fields are dropped: a script's times carry no zone.
std::u16string pattern(const QString &qt)
{
    // Decided once for the whole pattern: any A or a, even inside quotes, keeps every h on the
    // 12-hour clock; otherwise each unquoted h becomes H.
    const bool twelve = qt.contains(QLatin1Char('A')) || qt.contains(QLatin1Char('a'));
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // A quote toggles literal text; the quote itself is kept, and nothing between a pair is
        // translated.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        // An AM/PM field of any spelling (A, AP, ap, APP) collapses into one tt, because every P
        // or p that follows is swallowed.
        if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            while (i + 1 < qt.size() && (qt[i + 1] == QLatin1Char('P') || qt[i + 1] == QLatin1Char('p')))
                ++i;
            out += QStringLiteral("tt");
        } else if (c == QLatin1Char('t')) {
            continue;
        } else if (c == QLatin1Char('h') && !twelve) {
            out += QLatin1Char('H');
        } else {
            out += c;
        }
    }
    // Trims and collapses the blanks that a dropped field leaves: "HH:mm:ss t" ends as "HH:mm:ss".
    out.replace(QStringLiteral("()"), QString());
    out = out.simplified();
    return out.toStdU16String();
}

// Puts U+0001 in place of the first occurrence of number inside text: a currency text "$1,234.50"
// with number "1,234.50" gives "$" followed by the mark.
std::u16string marked(const QString &text, const QString &number)
{
    QString t = text;
    const qsizetype at = t.indexOf(number);
    // When the number is not found, the mark stands alone, so the text keeps no sign or symbol.
    if (at < 0)
        return u"\1";
    t.replace(at, number.size(), QChar(1));
    return t.toStdU16String();
}

std::unique_ptr<LocaleInfo> build(LCID lcid, const QLocale &l)
{
    auto info = std::make_unique<LocaleInfo>();
    info->lcid = lcid;
    info->decimal = char16_t(l.decimalPoint().isEmpty() ? u'.' : l.decimalPoint().at(0).unicode());
    info->group = char16_t(l.groupSeparator().isEmpty() ? u',' : l.groupSeparator().at(0).unicode());
    std::u16string shortDate = pattern(l.dateFormat(QLocale::ShortFormat));
    // Short dates show the year with four digits.
    if (shortDate.find(u"yyyy") == std::u16string::npos) {
        // Widens the first two-letter year to four: "M/d/yy" becomes "M/d/yyyy"; a pattern that
        // already has yyyy is left as it is.
        const std::size_t y = shortDate.find(u"yy");
        if (y != std::u16string::npos)
            shortDate.replace(y, 2, u"yyyy");
    }
    info->shortDate = shortDate;
    info->longDate = pattern(l.dateFormat(QLocale::LongFormat));
    info->longTime = pattern(l.timeFormat(QLocale::LongFormat));
    info->am = l.amText().toStdU16String();
    info->pm = l.pmText().toStdU16String();
    // The order follows where d, M and y first appear in the short date, and a missing letter
    // counts as npos, after all others: "dd.MM.yyyy" gives DMY, "yyyy-MM-dd" YMD, "M/d/yyyy" MDY.
    const std::size_t d = shortDate.find_first_of(u"d"), m = shortDate.find_first_of(u"M"),
                      y = shortDate.find_first_of(u"y");
    if (y < d && y < m)
        info->order = LocaleInfo::Order::YMD;
    else if (d < m)
        info->order = LocaleInfo::Order::DMY;
    else
        info->order = LocaleInfo::Order::MDY;
    for (int i = 0; i < 12; ++i) {
        info->months[std::size_t(i)] = l.standaloneMonthName(i + 1, QLocale::LongFormat).toStdU16String();
        info->monthsShort[std::size_t(i)] = l.standaloneMonthName(i + 1, QLocale::ShortFormat).toStdU16String();
    }
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i; // Qt counts from Monday
        info->days[std::size_t(i)] = l.dayName(qtDay, QLocale::LongFormat).toStdU16String();
        info->daysShort[std::size_t(i)] = l.dayName(qtDay, QLocale::ShortFormat).toStdU16String();
    }
    // The currency digits are counted in Qt's own currency text for 1234.5, as the digits after
    // its last decimal point: "1.234,50 €" gives 2, and a text with no decimal point gives 0.
    const QString positive = l.toCurrencyString(1234.5);
    int digits = 0;
    const qsizetype point = positive.lastIndexOf(l.decimalPoint());
    if (point >= 0)
        while (point + 1 + digits < positive.size() && positive[point + 1 + digits].isDigit())
            ++digits;
    info->currencyDigits = digits;
    const QString number = l.toString(1234.5, 'f', digits);
    info->currencyPositive = marked(positive, number);
    info->currencyNegative = marked(l.toCurrencyString(-1234.5), number);
    info->negativeNumber = marked(l.toString(-1234.5, 'f', digits), number);
    info->percent = l.percent().toStdU16String();
    const int first = l.firstDayOfWeek(); // Qt::Monday = 1 ... Qt::Sunday = 7
    // Maps Qt's Monday=1..Sunday=7 onto Sunday=1..Saturday=7: Sunday's 7 becomes 1, Monday's 1
    // becomes 2.
    info->firstDayOfWeek = first == 7 ? 1 : first + 1;
    // Weeks that start on Monday are counted from the first week with four days.
    info->firstWeekOfYear = first == 1 ? 2 : 1;
    return info;
}

constexpr LCID kSystemDefault = 0x0800;

// The runtime's texts of dates (a date handed to a member that takes a text).
BSTR dateBstr(DATE date)
{
    // A date outside the runtime's range gives a null BSTR; any other is written in the locale
    // that is current at the time of the call.
    if (!dateInRange(date))
        return nullptr;
    const std::u16string t = dateText(date, scriptLocale());
    return SysAllocStringLen(t.data(), UINT(t.size()));
}

std::mutex g_mutex;
std::map<LCID, std::unique_ptr<LocaleInfo>> g_cache; // never shrinks: scriptLocale() hands out references
std::atomic<const LocaleInfo *> g_current{nullptr};

// The table lookup runs before the lock; the cache entry is built under the mutex the first time a
// number is asked for, and its pointer stays valid because no entry is ever erased.
const LocaleInfo *infoFor(LCID lcid)
{
    const char *name = nameOf(lcid);
    if (!name)
        return nullptr;
    std::lock_guard lock(g_mutex);
    auto it = g_cache.find(lcid);
    if (it == g_cache.end())
        it = g_cache.emplace(lcid, build(lcid, QLocale(QString::fromLatin1(name)))).first;
    return it->second.get();
}

} // namespace

// Lower-cases ASCII and turns '_' into '-', then accepts a full table name or only its language
// part, taking the first entry in table order: "de_DE" and "de" both give de-DE's number. Any
// non-ASCII character gives 0.
LCID lcidOfName(std::u16string_view name)
{
    std::string n;
    for (char16_t c : name) {
        if (c > 0x7F)
            return 0;
        n.push_back(c == '_' ? '-' : char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    for (const LcidName &l : kLcids) {
        std::string full = l.name;
        for (char &c : full)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (full == n || full.substr(0, full.find('-')) == n)
            return l.lcid;
    }
    return 0;
}

LCID userLcid()
{
    const QString name = QLocale::system().name(); // "de_DE"
    const LCID l = lcidOfName(name.toStdU16String());
    // A system locale missing from the table falls back to the en-US entry's number.
    return l ? l : 0x0409;
}

const LocaleInfo &scriptLocale()
{
    const LocaleInfo *info = g_current.load(std::memory_order_acquire);
    // Two threads may both find the pointer unset and both store; infoFor hands both the same
    // cached entry, so they store the same value.
    if (!info) {
        info = infoFor(userLcid());
        g_current.store(info, std::memory_order_release);
    }
    return *info;
}

void resetScriptLocale(LCID hostLcid)
{
    SetDateTextFunction(&dateBstr);
    const LocaleInfo *info = nullptr;
    // 0, LOCALE_USER_DEFAULT and kSystemDefault mean that the host chose nothing; a host number
    // missing from the table also ends with the user's locale.
    if (hostLcid != 0 && hostLcid != LOCALE_USER_DEFAULT && hostLcid != kSystemDefault)
        info = infoFor(hostLcid);
    if (!info)
        info = infoFor(userLcid());
    g_current.store(info, std::memory_order_release);
}

bool setScriptLocale(LCID lcid)
{
    // 0 asks for the user's locale; an unknown number leaves the current locale as it was.
    const LocaleInfo *info = infoFor(lcid == 0 ? userLcid() : lcid);
    if (!info)
        return false;
    g_current.store(info, std::memory_order_release);
    return true;
}

} // namespace orlix::vbscript
