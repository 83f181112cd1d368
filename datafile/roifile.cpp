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

#include <map>
#include <optional>

namespace {

const QString kSignature = QStringLiteral("QEL ROI file v.1.0");
// 4194304 points of up to 24 characters each.
constexpr qsizetype kMaxTextChars = qsizetype(1) << 27;

void Text(QXmlStreamWriter &w, const char *name, const QString &text)
{
    w.writeTextElement(QLatin1String(name), text);
}

QString RectText(const TRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// The child elements of one element by name (the first of each name), with
// their direct text.
using Children = QHash<QString, QString>;

struct RootChild
{
    QString text;
    Children children;
};

// Reads the document element's children and their children; deeper elements
// are skipped. False when the document is not well-formed XML.
bool ReadTree(QXmlStreamReader &xml, QHash<QString, RootChild> &root)
{
    int depth = 0;
    QString rootName, childName;
    RootChild *current = nullptr;
    QString *text = nullptr;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                const QString name = xml.name().toString();
                current = root.contains(name) ? nullptr : &root[name];
                text = current ? &current->text : nullptr;
            } else if (depth == 3) {
                const QString name = xml.name().toString();
                text = current && !current->children.contains(name) ? &current->children[name]
                                                                     : nullptr;
            } else if (depth > 3) {
                xml.skipCurrentElement();
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 2)
                text = current ? &current->text : nullptr;
            else if (depth < 2)
                current = nullptr, text = nullptr;
            break;
        case QXmlStreamReader::Characters:
            if (text && depth >= 2) {
                // The longest sensible text is an object's pixel list.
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

std::optional<std::int32_t> ReadChannel(const Children &c)
{
    const auto ch = tryStrToInt(c.value(QStringLiteral("Channel")));
    if (!ch || *ch < 0 || *ch > 3)
        return std::nullopt;
    return ch;
}

std::optional<TPtsArray> ReadPoints(const QString &text, int limit)
{
    TPtsArray pts;
    try {
        // Never more points than the text has commas for.
        StrToPoints(text, std::min<qsizetype>(limit, text.count(QLatin1Char(',')) / 2 + 1), pts);
    } catch (const EConvertError &) {
        return std::nullopt;
    }
    return pts;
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
    Text(w, "Vertices", PointsToStr(vertexPts));
    WriteRect(w);
    WriteCommon(w);
}

void TFreeHandROI::SaveToFile(QXmlStreamWriter &w) const
{
    Text(w, "ROIType", QStringLiteral("FreeHand"));
    WriteRect(w);
    WriteCommon(w);
    Text(w, "Border", PointsToStr(borderPts));
}

void TObjectROI::SaveToFile(QXmlStreamWriter &w) const
{
    if (!ptsArray.empty())
        Text(w, "Pixels", PointsToStr(ptsArray));
    Text(w, "ROIType", QStringLiteral("Object"));
    WriteRect(w);
    WriteCommon(w);
}

bool TROIList::SaveROIs(const QString &filename) const
{
    if (items.empty())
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
        // The list stays as it was, as for any file that is not a ROI file.
        fSelectedROIIndex = -1;
        return false;
    }
    return LoadROIs(file);
}

bool TROIList::LoadROIs(QIODevice &device)
{
    fSelectedROIIndex = -1;
    QXmlStreamReader xml(&device);
    QHash<QString, RootChild> root;
    if (!ReadTree(xml, root))
        return false;
    if (root.value(QStringLiteral("Signature")).text != kSignature)
        return false;
    Clear();
    const auto n = tryStrToInt(root.value(QStringLiteral("Count")).text);
    if (!n || *n <= 0)
        return false;

    // Only the "ROI<i>" elements present are visited, in index order, so a
    // huge "Count" costs nothing beyond the elements the file holds.
    std::map<std::int32_t, const Children *> present;
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        const QString &name = it.key();
        if (!name.startsWith(QLatin1String("ROI")))
            continue;
        const QString digits = name.mid(3);
        bool ok = false;
        const int i = digits.toInt(&ok);
        if (ok && i >= 0 && i < *n && QString::number(i) == digits)
            present[i] = &it->children;
    }

    for (const auto &[index, childrenPtr] : present) {
        const Children &c = *childrenPtr;
        const QString type = c.value(QStringLiteral("ROIType"));
        const std::optional<std::int32_t> channel = ReadChannel(c);
        const auto color = tryStrToInt(c.value(QStringLiteral("Color")));
        if (type == QLatin1String("Rectangle") || type == QLatin1String("Ellipse")) {
            TRect rc;
            try {
                rc = StrToRect(c.value(QStringLiteral("ROIRect")));
            } catch (const EConvertError &) {
                return false;
            }
            if (!channel || !color || !RectFits(rc))
                return false;
            if (type == QLatin1String("Rectangle"))
                AddRectangularROI(*channel, rc, TColor(*color));
            else
                AddEllipticalROI(*channel, rc, TColor(*color));
        } else if (type == QLatin1String("Polygon") || type == QLatin1String("FreeHand")) {
            const bool polygon = type == QLatin1String("Polygon");
            const auto pts = ReadPoints(c.value(polygon ? QStringLiteral("Vertices") : QStringLiteral("Border")),
                                        polygon ? MaxPolygonPoints : MaxFreeHandPoints);
            if (!pts || !channel || !color || !OutlineFits(*pts))
                return false;
            if (polygon)
                AddPolygonalROI(*channel, *pts, TColor(*color));
            else
                AddFreeHandROI(*channel, *pts, TColor(*color));
        } else if (type == QLatin1String("Object")) {
            const auto pts = ReadPoints(c.value(QStringLiteral("Pixels")), MaxObjectPixels);
            if (!pts || !channel || !color)
                return false;
            AddObjectROI(*channel, *pts, TColor(*color));
            continue; // an object ROI is never background
        } else {
            continue;
        }
        items.back()->fbBackground = ReadBoolean(c.value(QStringLiteral("IsBackground")));
    }
    fSelectedROIIndex = -1;
    return true;
}
