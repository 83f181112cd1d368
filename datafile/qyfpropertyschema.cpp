/*
 * Supplies the out-of-line parts of the QYF property table: a build-time check on how its rows are
 * ordered, channel-name formatting, and the reader defaults, clamps and fixed writer values that
 * the codecs call.
 */
#include "datafile/qyfpropertyschema.h"

namespace {

// Reading and writing take a group's names as one run of the table.
constexpr bool groupsAreContiguous()
{
    // A later row j in row i's group whose predecessor is in another group splits that group;
    // QYFGroupProperties takes only the first run, so the build stops instead.
    for (std::size_t i = 0; i < QYFPropertySchema.size(); ++i)
        for (std::size_t j = i + 2; j < QYFPropertySchema.size(); ++j)
            if (QYFPropertySchema[j].group == QYFPropertySchema[i].group &&
                QYFPropertySchema[j - 1].group != QYFPropertySchema[i].group)
                return false;
    return true;
}
static_assert(groupsAreContiguous());

} // namespace

QString QYFPropertyName(std::u16string_view pattern, int channel)
{
    QString name = QString::fromStdU16String(std::u16string(pattern));
    // Only the first "%d" is replaced: ("Scanning Ch %d Name", 2) gives "Scanning Ch 2 Name"; a
    // pattern without one is returned unchanged.
    const qsizetype at = name.indexOf(QLatin1String("%d"));
    if (at >= 0)
        name.replace(at, 2, QString::number(channel));
    return name;
}

namespace qyfcodec {

QString absentAnalogName(int channel)
{
    return QStringLiteral("AO%1").arg(channel);
}

QString absentUnit(int)
{
    return QStringLiteral("V");
}

QString absentAnalogResolution(int)
{
    return PrecisionToString(PREC_16_BIT);
}

TColor cursorColor(TColor stored)
{
    return stored == 0 ? 0x0000FF : stored;
}

double micronsPerPixel(double stored)
{
    // 0, negatives and anything above 1000 become 2.0; exactly 1000 is kept.
    return stored <= 0.0 || stored > 1000.0 ? 2.0 : stored;
}

orlix::PropVariant writeUserName(const R &, int, const QYFWriteContext &x)
{
    return textVariant(x.userName);
}

orlix::PropVariant writeCreationDate(const R &p, int, const QYFWriteContext &)
{
    return textVariant(p.fCreationDate.isEmpty() ? CreationDateNow() : p.fCreationDate);
}

orlix::PropVariant writeEpisodeCount(const R &, int, const QYFWriteContext &x)
{
    return orlix::PropVariant::i4(x.episodeCount.value_or(0));
}

orlix::PropVariant writeEpisodesStartTime(const R &, int, const QYFWriteContext &x)
{
    return textVariant(x.episodesStartTime.value_or(QString()));
}

orlix::PropVariant writeAnalogResolution(const R &, int, const QYFWriteContext &)
{
    return textVariant(PrecisionToString(PREC_16_BIT));
}

} // namespace qyfcodec
