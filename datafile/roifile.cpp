// The ROI file: an XML document "ROIs" with "Signature", "Count" and one
// element "ROI<n>" per ROI, each class writing its children in its own order.

#include "datafile/troilist.h"

#include "common/convert.h"
#include "common/errors.h"
#include "common/jov21util.h"
#include "common/userfile.h"
#include "datafile/tjovfile.h"
#include "platform/storage/replacefile.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>
#include <optional>

namespace {

const QString kSignature = QStringLiteral("QEL ROI file v.1.0");
// The longest text of an element with one value (a type, a number, a
// rectangle); a longer one is no value and refuses the file.
constexpr qsizetype kMaxTextChars = qsizetype(1) << 16;
// A number of a point list: no writer pads one this far.
constexpr qsizetype kMaxFieldChars = 1024;

void Text(QXmlStreamWriter &w, const char *name, const QString &text)
{
    w.writeTextElement(QLatin1String(name), text);
}

// A point list as PointsToStr spells it, handed to the writer a slice at a
// time, so that a large object is never one text in memory.
void PointList(QXmlStreamWriter &w, const char *name, const TPtsArray &pts)
{
    constexpr std::size_t Slice = 65536;
    w.writeStartElement(QLatin1String(name));
    std::size_t i = 0;
    do { // at least once: an empty list is written "<name></name>", as a text element
        const std::size_t n = std::min(Slice, pts.size() - i);
        w.writeCharacters(PointsToStr(std::span(pts).subspan(i, n)));
        i += n;
    } while (i < pts.size());
    w.writeEndElement();
}

QString RectText(const TRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// A point list read while its text streams in, as StrToPoints reads a whole
// text: a point is complete once its y is followed by a comma, at most limit
// points are kept, and the text after them is not looked at. So an object ROI
// of any size costs no more than its first limit points.
class PointListReader
{
public:
    explicit PointListReader(int limit) : m_limit(std::size_t(std::max(limit, 0))) {}

    void feed(QStringView text)
    {
        while (!text.isEmpty() && !m_failed && m_points.size() < m_limit) {
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            if (comma < 0) {
                keep(text); // a number that goes on in the next piece of text
                return;
            }
            QStringView field = text.first(comma);
            text = text.sliced(comma + 1);
            if (!m_field.isEmpty() || m_tooLong) {
                keep(field);
                field = m_field;
            }
            const std::optional<std::int32_t> v = m_tooLong ? std::nullopt : tryStrToInt(field);
            m_field.clear();
            m_tooLong = false;
            if (!v) {
                m_failed = true; // a number before the limit that does not convert
                return;
            }
            if (!m_x) {
                m_x = v;
            } else {
                m_points.push_back({*m_x, *v});
                m_x.reset();
            }
        }
    }
    // The points, or nothing when the list held a value that is no number.
    std::optional<TPtsArray> take()
    {
        if (m_failed)
            return std::nullopt;
        return std::move(m_points);
    }

private:
    std::size_t m_limit;
    TPtsArray m_points;
    QString m_field;
    void keep(QStringView part)
    {
        if (m_field.size() + part.size() <= kMaxFieldChars)
            m_field += part;
        else
            m_tooLong = true;
    }

    std::optional<std::int32_t> m_x;
    bool m_tooLong = false;
    bool m_failed = false;
};

// One "ROI<n>" element: the first child of each name that the file uses.
struct ROIElement
{
    QHash<QString, QString> texts;
    std::optional<PointListReader> vertices, border, pixels;

    QString value(const char *name) const { return texts.value(QLatin1String(name)); }
};

struct ROIFileContent
{
    QHash<QString, QString> texts;           // "Signature" and "Count"
    std::map<std::int32_t, ROIElement> rois; // by the n of "ROI<n>"
};

// The n of an element "ROI<n>" named as the writer names it (decimal, without
// sign or leading zeros); none for any other name.
std::optional<std::int32_t> ROIIndex(QStringView name)
{
    if (!name.startsWith(QLatin1String("ROI")))
        return std::nullopt;
    const QStringView digits = name.sliced(3);
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int i = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return i;
}

bool IsTextChild(QStringView name)
{
    for (const char *known : {"ROIType", "ROIRect", "Channel", "IsBackground", "Color"})
        if (name == QLatin1String(known))
            return true;
    return false;
}

// The point list a child element of that name holds, made on its first use;
// null for another name or a second element of the name.
PointListReader *PointListOf(ROIElement &roi, QStringView name)
{
    std::optional<PointListReader> *slot = nullptr;
    int limit = 0;
    if (name == QLatin1String("Vertices"))
        slot = &roi.vertices, limit = TROIList::MaxPolygonPoints;
    else if (name == QLatin1String("Border"))
        slot = &roi.border, limit = TROIList::MaxFreeHandPoints;
    else if (name == QLatin1String("Pixels"))
        slot = &roi.pixels, limit = TROIList::MaxObjectPixels;
    if (!slot || *slot)
        return nullptr;
    slot->emplace(limit);
    return &**slot;
}

// Reads the document element's children and their children, the first
// element of each name; deeper elements and elements no ROI file has are
// skipped. Point lists are read as they come, never held as text. An "ROI<n>"
// with n at or past count (when known) is skipped as it comes, so elements
// the file does not use cost nothing. With headerOnly only "Signature" and
// "Count" are read, and the read ends once both are. False when the document
// is not well-formed XML or a value's text is far too long.
bool ReadTree(QXmlStreamReader &xml, ROIFileContent &file, std::optional<std::int32_t> count,
              bool headerOnly = false)
{
    int depth = 0;
    QString *rootText = nullptr; // the text of "Signature" or "Count"
    ROIElement *roi = nullptr;   // the "ROI<n>" element being read
    QString *text = nullptr;
    PointListReader *points = nullptr;
    const auto headerRead = [&file] {
        return file.texts.contains(QStringLiteral("Signature")) &&
               file.texts.contains(QStringLiteral("Count"));
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                const QStringView name = xml.name();
                rootText = nullptr;
                roi = nullptr;
                if (name == QLatin1String("Signature") || name == QLatin1String("Count")) {
                    if (!file.texts.contains(name.toString()))
                        rootText = &file.texts[name.toString()];
                } else if (const std::optional<std::int32_t> i = ROIIndex(name);
                           i && !headerOnly && (!count || *i < *count)) {
                    if (auto [at, added] = file.rois.try_emplace(*i); added)
                        roi = &at->second;
                }
                if (!rootText && !roi) {
                    xml.skipCurrentElement();
                    --depth;
                }
                text = rootText;
                points = nullptr;
            } else if (depth == 3) {
                const QStringView name = xml.name();
                text = nullptr;
                points = nullptr;
                if (roi && IsTextChild(name)) {
                    const QString key = name.toString();
                    if (!roi->texts.contains(key))
                        text = &roi->texts[key];
                } else if (roi) {
                    points = PointListOf(*roi, name);
                }
            } else if (depth > 3) {
                xml.skipCurrentElement();
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            points = nullptr;
            if (depth == 2)
                text = rootText;
            else if (depth < 2)
                rootText = nullptr, roi = nullptr, text = nullptr;
            if (headerOnly && depth == 1 && headerRead())
                return true;
            break;
        case QXmlStreamReader::Characters:
            if (points) {
                points->feed(xml.text());
            } else if (text) {
                if (text->size() + xml.text().size() > kMaxTextChars)
                    return false;
                *text += xml.text();
            }
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}

// "IsBackground": a non-zero number or "True" (any case) is true; anything
// else, a missing element included, is false.
bool ReadBoolean(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (const auto n = tryStrToInt(t))
        return *n != 0;
    const auto f = tryStrToFloat(t);
    return f && *f != 0;
}

std::optional<std::int32_t> ReadChannel(const ROIElement &c)
{
    const auto ch = tryStrToInt(c.value("Channel"));
    if (!ch || *ch < 0 || *ch > 3)
        return std::nullopt;
    return ch;
}

// Each side up to 2^32: checked one by one before the product can overflow.
bool BoxFits(std::int64_t w, std::int64_t h)
{
    const std::int64_t limit = TJovFile::MaxFrameSamples;
    return w <= limit && h <= limit && w * h <= limit;
}

// The region's work and memory grow with the rows of the points' box times
// the number of edges; both are bounded like a frame's samples.
bool OutlineFits(const TPtsArray &pts)
{
    if (pts.empty())
        return true;
    std::int64_t x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const TPoint &p : pts) {
        x0 = std::min<std::int64_t>(x0, p.x);
        x1 = std::max<std::int64_t>(x1, p.x);
        y0 = std::min<std::int64_t>(y0, p.y);
        y1 = std::max<std::int64_t>(y1, p.y);
    }
    const std::int64_t w = std::max<std::int64_t>(x1 - x0, 1), h = std::max<std::int64_t>(y1 - y0, 1);
    return BoxFits(w, h) && h * std::int64_t(pts.size()) <= TJovFile::MaxFrameSamples;
}

bool RectFits(TRect r)
{
    NormalizeRect(r);
    return BoxFits(std::int64_t(r.right) - r.left + 1, std::int64_t(r.bottom) - r.top + 1);
}

// The first points of a list, as many as the reader takes.
TPtsArray FirstPoints(const TPtsArray &pts, int limit)
{
    return TPtsArray(pts.begin(),
                     pts.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(pts.size()), limit));
}

// Whether the reader below takes the ROI back; the writer writes no file it
// would refuse.
bool ReadsBack(const TSimpleROI &roi)
{
    if (roi.Channel() < 0 || roi.Channel() > 3)
        return false;
    if (const auto *f = dynamic_cast<const TFreeHandROI *>(&roi))
        return OutlineFits(FirstPoints(f->Border(), TROIList::MaxFreeHandPoints));
    if (const auto *p = dynamic_cast<const TPolygonalROI *>(&roi))
        return OutlineFits(FirstPoints(p->Vertices(), TROIList::MaxPolygonPoints));
    if (dynamic_cast<const TObjectROI *>(&roi))
        return true; // its points beyond the limit are ignored, never refused
    return RectFits(roi.ROIRect());
}

// Reads a whole ROI file into an empty list; false (the list then holds the
// ROIs read so far) when it is no ROI file, holds no ROI or a value does not parse.
bool ReadROIFile(QIODevice &device, TROIList &list)
{
    // "Count" is looked for first, so that the elements past it are skipped
    // wherever in the file it stands; a device that cannot go back is read
    // once, knowing "Count" only when it comes before the ROIs.
    std::optional<std::int32_t> count;
    if (!device.isSequential()) {
        const qint64 start = device.pos();
        ROIFileContent header;
        {
            QXmlStreamReader xml(&device);
            if (!ReadTree(xml, header, std::nullopt, true))
                return false;
        }
        count = tryStrToInt(header.texts.value(QStringLiteral("Count")));
        if (!count || *count <= 0 || !device.seek(start))
            return false;
    }
    QXmlStreamReader xml(&device);
    ROIFileContent file;
    if (!ReadTree(xml, file, count))
        return false;
    if (file.texts.value(QStringLiteral("Signature")) != kSignature)
        return false;
    const auto n = tryStrToInt(file.texts.value(QStringLiteral("Count")));
    if (!n || *n <= 0)
        return false;

    // Only the "ROI<i>" elements present are visited, in index order, so a
    // huge "Count" costs nothing beyond the elements the file holds.
    for (auto &[index, c] : file.rois) {
        if (index >= *n)
            break;
        const QString type = c.value("ROIType");
        const std::optional<std::int32_t> channel = ReadChannel(c);
        const auto color = tryStrToInt(c.value("Color"));
        if (type == QLatin1String("Rectangle") || type == QLatin1String("Ellipse")) {
            TRect rc;
            try {
                rc = StrToRect(c.value("ROIRect"));
            } catch (const EConvertError &) {
                return false;
            }
            if (!channel || !color || !RectFits(rc))
                return false;
            if (type == QLatin1String("Rectangle"))
                list.AddRectangularROI(*channel, rc, TColor(*color));
            else
                list.AddEllipticalROI(*channel, rc, TColor(*color));
        } else if (type == QLatin1String("Polygon") || type == QLatin1String("FreeHand")) {
            const bool polygon = type == QLatin1String("Polygon");
            std::optional<PointListReader> &reader = polygon ? c.vertices : c.border;
            // A missing list is an empty one.
            const std::optional<TPtsArray> pts = reader ? reader->take() : TPtsArray{};
            if (!pts || !channel || !color || !OutlineFits(*pts))
                return false;
            if (polygon)
                list.AddPolygonalROI(*channel, *pts, TColor(*color));
            else
                list.AddFreeHandROI(*channel, *pts, TColor(*color));
        } else if (type == QLatin1String("Object")) {
            std::optional<TPtsArray> pts = c.pixels ? c.pixels->take() : TPtsArray{};
            if (!pts || !channel || !color)
                return false;
            list.AddObjectROI(*channel, std::move(*pts), TColor(*color));
            continue; // an object ROI is never background
        } else {
            continue;
        }
        list.GetROIs(list.Count() - 1)->SetBackground(ReadBoolean(c.value("IsBackground")));
    }
    return true;
}

} // namespace

// ---- writing: each class's own child order ----

void TSimpleROI::WriteRect(QXmlStreamWriter &w) const
{
    Text(w, "ROIRect", RectText(roiRect));
}

void TSimpleROI::WriteCommon(QXmlStreamWriter &w) const
{
    Text(w, "Channel", QString::number(fchannel));
    Text(w, "IsBackground", QString::number(fbBackground ? -1 : 0));
    Text(w, "Color", QString::number(std::int32_t(fColor)));
}

void TRectangularROI::SaveToFile(QXmlStreamWriter &w) const
{
    Text(w, "ROIType", QStringLiteral("Rectangle"));
    WriteRect(w);
    WriteCommon(w);
}

void TEllipticalROI::SaveToFile(QXmlStreamWriter &w) const
{
    WriteRect(w);
    WriteCommon(w);
    Text(w, "ROIType", QStringLiteral("Ellipse"));
}

void TPolygonalROI::SaveToFile(QXmlStreamWriter &w) const
{
    Text(w, "ROIType", QStringLiteral("Polygon"));
    PointList(w, "Vertices", vertexPts);
    WriteRect(w);
    WriteCommon(w);
}

void TFreeHandROI::SaveToFile(QXmlStreamWriter &w) const
{
    Text(w, "ROIType", QStringLiteral("FreeHand"));
    WriteRect(w);
    WriteCommon(w);
    PointList(w, "Border", borderPts);
}

void TObjectROI::SaveToFile(QXmlStreamWriter &w) const
{
    if (!ptsArray.empty())
        PointList(w, "Pixels", ptsArray);
    Text(w, "ROIType", QStringLiteral("Object"));
    WriteRect(w);
    WriteCommon(w);
}

bool TROIList::SaveROIs(const QString &filename) const
{
    if (items.empty())
        return false;
    for (const auto &roi : items)
        if (!ReadsBack(*roi))
            return false;
    // Written whole, then put in place, so that a file an open document holds
    // is refused and a failed write leaves the old file.
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("ROIs"));
    Text(w, "Signature", kSignature);
    Text(w, "Count", QString::number(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        w.writeStartElement(QStringLiteral("ROI") + QString::number(i));
        items[i]->SaveToFile(w);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        return false;
    orlix::storage::ReplaceFileWriter out;
    HRESULT hr = out.begin(filename.toStdU16String());
    if (SUCCEEDED(hr))
        hr = out.write(bytes.constData(), std::size_t(bytes.size()));
    if (SUCCEEDED(hr))
        hr = out.commit();
    if (FAILED(hr))
        out.abandon();
    return SUCCEEDED(hr);
}

// ---- reading ----

bool TROIList::LoadROIs(const QString &filename)
{
    QFile file(filename);
    if (!openUserFileForRead(file)) {
        // The list stays as it was, as for any file it refuses.
        fSelectedROIIndex = -1;
        return false;
    }
    return LoadROIs(file);
}

bool TROIList::LoadROIs(QIODevice &device)
{
    // Read into a list of its own, so that a refused file changes nothing.
    TROIList loaded;
    const bool ok = ReadROIFile(device, loaded);
    if (ok)
        items.swap(loaded.items);
    fSelectedROIIndex = -1;
    return ok;
}
