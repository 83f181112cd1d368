#include "common/jov21util.h"

#include "common/convert.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <utility>

QString StrParse(QString &source, QChar separator)
{
    const qsizetype pos = source.indexOf(separator);
    if (pos < 0)
        return source;
    QString head = source.left(pos);
    source.remove(0, pos + 1);
    return head;
}

QString PointsToStr(std::span<const TPoint> points)
{
    // Spelled as Latin-1 first: an object ROI may hold millions of points.
    QByteArray text;
    text.reserve(qsizetype(points.size()) * 10);
    char number[16];
    for (const TPoint &p : points)
        for (const std::int32_t v : {p.x, p.y}) {
            const auto end = std::to_chars(number, number + sizeof number, v).ptr;
            text.append(number, end - number);
            text.append(',');
        }
    return QString::fromLatin1(text);
}

void StrToPoints(const QString &text, int count, TPtsArray &points)
{
    points.assign(static_cast<std::size_t>(std::max(count, 0)), TPoint{});
    QString rest = text;
    std::size_t complete = 0;
    try {
        while (complete < points.size()) {
            qsizetype comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0)
                break;
            points[complete].x = StrToInt(rest.left(comma));
            rest.remove(0, comma + 1);
            comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0)
                break;
            points[complete].y = StrToInt(rest.left(comma));
            rest.remove(0, comma + 1);
            ++complete;
        }
    } catch (...) {
        points.resize(complete);
        throw;
    }
    points.resize(complete);
}

TRect StrToRect(const QString &text)
{
    // left, top and right each end at a comma; bottom is the rest. A missing
    // comma leaves an empty part, which is no integer.
    const QStringList parts = text.split(QLatin1Char(','));
    const auto part = [&parts](qsizetype index) -> QString {
        if (index < 3)
            return index < parts.size() - 1 ? parts[index] : QString();
        return parts.size() > 3 ? parts.mid(3).join(QLatin1Char(',')) : QString();
    };
    TRect r;
    r.left = StrToInt(part(0));
    r.top = StrToInt(part(1));
    r.right = StrToInt(part(2));
    r.bottom = StrToInt(part(3));
    return r;
}

QString GetFileLongName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QFileInfo info(p);
    if (p.isEmpty() || (!info.exists() && !info.isSymLink()))
        return QString();
    // Linux keeps one name per file, so the last component is the found name.
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString name = p.mid(slash + 1);
    if (slash < 0)
        return name;
    return p.left(slash + 1) + name;
}

QString ExtractFileName_NoExt(const QString &fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void NormalizeRect(TRect &rect)
{
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
}

bool PointStrictlyInRect(TPoint point, TRect rect)
{
    NormalizeRect(rect);
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

bool FindCommonRegion(int a, int b, int c, int d, int &lo, int &hi)
{
    if (b < a)
        std::swap(a, b);
    if (d < c)
        std::swap(c, d);
    lo = std::max(a, c);
    hi = std::min(b, d);
    return lo <= hi;
}

TColor ByteSwapColor(TColor color)
{
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

void Sleep(std::uint32_t ms)
{
    // The steady clock never runs backwards, so no wrap-around restart is needed.
    const auto start = std::chrono::steady_clock::now();
    const auto wait = std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() - start < wait)
        std::this_thread::yield();
}

QString PlacementToStr(const TWindowPlacement &w)
{
    const std::int32_t values[] = {w.length,
                                   w.flags,
                                   w.showCmd,
                                   w.ptMinPosition.x,
                                   w.ptMinPosition.y,
                                   w.ptMaxPosition.x,
                                   w.ptMaxPosition.y,
                                   w.rcNormalPosition.left,
                                   w.rcNormalPosition.top,
                                   w.rcNormalPosition.right,
                                   w.rcNormalPosition.bottom};
    QStringList parts;
    for (const std::int32_t v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

TWindowPlacement StrToPlacement(const QString &text)
{
    TWindowPlacement w;
    QString rest = text;
    StrToIntDef(StrParse(rest, QLatin1Char(',')), 0); // the stored length is not trusted
    std::int32_t *fields[] = {&w.flags,
                              &w.showCmd,
                              &w.ptMinPosition.x,
                              &w.ptMinPosition.y,
                              &w.ptMaxPosition.x,
                              &w.ptMaxPosition.y,
                              &w.rcNormalPosition.left,
                              &w.rcNormalPosition.top,
                              &w.rcNormalPosition.right,
                              &w.rcNormalPosition.bottom};
    for (std::int32_t *field : fields)
        *field = StrToInt(StrParse(rest, QLatin1Char(',')));
    return w;
}

bool PlacementRestorable(const TWindowPlacement &w)
{
    return w.showCmd != SW_SHOWMINIMIZED && w.showCmd != SW_SHOWMAXIMIZED &&
           w.showCmd != SW_MINIMIZE && w.showCmd != SW_SHOWMINNOACTIVE;
}
