// Feeds arbitrary text to the typed-query translator. A refused query needs a
// message; an accepted one must become one read-only statement that prepares
// under the reader's authorizer with every parameter bound, and whose text
// holds no byte of any literal (no quote, no digit outside a quoted name).

#include "platform/search/searchindex.h"
#include "platform/search/searchreader.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace orlix::search;

namespace {

struct Fixture
{
    Fixture()
    {
        file = QDir::tempPath() + QStringLiteral("/orlix_searchquery_fuzz_%1.db").arg(getpid());
        SearchIndex index({"Tavrin.Orlix.Age", "Tavrin.Orlix.CreatedOn", "Tavrin.Orlix.Tag1",
                           "Tavrin.Orlix.FrameWidth"});
        QString error;
        if (!index.open(file, error))
            std::abort();
        translator = std::make_unique<SearchQueryTranslator>(index.translator("Tavrin.Orlix.CreatedOn"));
        index.close();
        if (!reader.open(file, error))
            std::abort();
    }
    ~Fixture()
    {
        reader.close();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
    }
    QString file;
    std::unique_ptr<SearchQueryTranslator> translator;
    SearchReader reader;
};

// The statement without its quoted names and the empty-text guard.
QString skeleton(const QString &sql)
{
    QString out;
    bool inName = false;
    for (QChar c : sql) {
        if (c == u'"')
            inName = !inName;
        else if (!inName)
            out += c;
    }
    return out.remove(QStringLiteral("''"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture fixture;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    SearchQuery query;
    QString error;
    if (!fixture.translator->parse(text, query, error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const SqlStatement sql = fixture.translator->toSql(query);
    const QString bare = skeleton(sql.sql);
    for (QChar c : bare)
        if (c == u'\'' || c.isDigit() || c == u';' || c == u'-' || c == u'/')
            std::abort();
    if (bare.count(u'?') != sql.bindings.size())
        std::abort();
    if (!fixture.reader.check(sql, error)) {
        std::fprintf(stderr, "refused: %s\n%s\n", qPrintable(error), qPrintable(sql.sql));
        std::abort();
    }
    return 0;
}
