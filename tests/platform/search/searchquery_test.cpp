/*
 * Tests the query path. SearchQueryTranslator parses typed text into a SearchQuery, toSql turns it
 * into an SqlStatement holding SQL and bindings, and a separate SearchReader connection runs or
 * checks that statement. Before each test the fixture opens an index in a temporary directory and
 * puts the three fixture rows. run chains parse, open and run, and returns either the paths found
 * or a message saying which step failed. Other tests build conditions directly, interrupt a
 * running query, or check that refused input leaves the file's digest unchanged.
 */
#include "platform/search/searchquery.h"
#include "platform/search/searchreader.h"
#include "searchfixture.h"

using namespace orlix::search;

namespace {

class SearchQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is kept so each SearchReader opens the same file the index writes.
        file = dir.filePath("index.db");
        QString error;
        ASSERT_TRUE(index.open(file, error)) << error.toStdString();
        fillFixture(index);
    }

    // The paths a typed query lists, or "failed: <message>".
    QStringList run(const QString &text)
    {
        const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
        SearchQuery query;
        QString error;
        // Each failure is prefixed by its step: "failed:" for parsing, "open failed:" and "run
        // failed:" for the reader.
        if (!translator.parse(text, query, error))
            return {"failed: " + error};
        SearchReader reader;
        if (!reader.open(file, error))
            return {"open failed: " + error};
        QStringList paths;
        // Any outcome other than Done counts as a failure. The callback's second argument is
        // ignored.
        if (reader.run(translator.toSql(query),
                       [&](const QString &path, const QString &) { paths << path; },
                       error) != SearchReader::Outcome::Done)
            return {"run failed: " + error};
        return paths;
    }

    QTemporaryDir dir;
    QString file;
    // Members are built in declaration order, so the index is destroyed before the temporary
    // directory is removed.
    SearchIndex index{fixtureColumns()};
};

TEST_F(SearchQueryTest, TypedConditionsFindTheRightRows)
{
    // Where no ORDER BY is given, the expected lists are in path order. 'M12' matches both "M12"
    // and "m12". The <> case finds nothing because c's null AnimalID matches neither = nor <>. "<
    // 1E3" takes 512 and 256 but not 1024.0. SymmmetricYScan holds 1 for a, 0 for b and null for
    // c. "NOT LIKE '%o%'" leaves only c's "512". A descending CreatedOn puts b (2024-02-03) before
    // a and c's null last. In the last case, b's 256 is dropped by Tag1 <> 'control'.
    const struct
    {
        const char *query;
        QStringList paths;
    } cases[] = {
        {"", {"/d/a.qyf", "/d/b.QYF", "/d/c.qyf"}},
        {"WHERE Tavrin.Orlix.AnimalID = 'M12'", {"/d/a.qyf", "/d/b.QYF"}},
        {"where tavrin.orlix.animalid <> 'm12'", {}},
        {"WHERE Tavrin.Orlix.Tag1 = 'O''Brien'", {"/d/a.qyf"}},
        {"WHERE Tavrin.Orlix.FrameWidth >= 512", {"/d/a.qyf", "/d/c.qyf"}},
        {"WHERE Tavrin.Orlix.FrameWidth < 1E3", {"/d/a.qyf", "/d/b.QYF"}},
        // A quoted literal compares with texts only, a number with numbers only.
        {"WHERE Tavrin.Orlix.FrameWidth > 'a'", {}},
        {"WHERE Tavrin.Orlix.Tag1 = 512", {}},
        {"WHERE Tavrin.Orlix.Tag1 = '512'", {"/d/c.qyf"}},
        {"WHERE Tavrin.Orlix.SymmmetricYScan = TRUE", {"/d/a.qyf"}},
        {"WHERE Tavrin.Orlix.SymmmetricYScan != true", {"/d/b.QYF"}},
        {"WHERE NOT (Tavrin.Orlix.AnimalID = 'M12') OR Tavrin.Orlix.AnimalID IS NULL",
         {"/d/c.qyf"}},
        {"WHERE Tavrin.Orlix.Age IS NOT NULL AND NOT Tavrin.Orlix.Tag1 LIKE 'c%'", {"/d/a.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE 'CON%'", {"/d/b.QYF"}},
        {"WHERE Tavrin.Orlix.Tag1 NOT LIKE '%o%'", {"/d/c.qyf"}},
        {"WHERE System.FileExtension = '.qyf'", {"/d/a.qyf", "/d/b.QYF", "/d/c.qyf"}},
        {"WHERE System.ItemPathDisplay LIKE '/d/_.qyf' ORDER BY Tavrin.Orlix.FrameWidth DESC",
         {"/d/c.qyf", "/d/a.qyf", "/d/b.QYF"}},
        {"ORDER BY Tavrin.Orlix.CreatedOn DESC, System.ItemPathDisplay",
         {"/d/b.QYF", "/d/a.qyf", "/d/c.qyf"}},
        {"WHERE (Tavrin.Orlix.FrameWidth = 256 OR Tavrin.Orlix.FrameWidth = 1024)\n"
         "  AND Tavrin.Orlix.Tag1 <> 'control'",
         {"/d/c.qyf"}},
    };
    // The query text is printed with any mismatch.
    for (const auto &c : cases)
        EXPECT_EQ(run(c.query), c.paths) << c.query;
}

// Texts compare without regard to case in every script, by Unicode's simple case folding:
// ß and ẞ are one letter, while ß and SS stay two texts; Greek final sigma folds as sigma.
TEST_F(SearchQueryTest, TextComparisonsFoldCaseBeyondAscii)
{
    QString error;
    const QVariant none;
    const struct
    {
        const char *path;
        const char *tag;
    } rows[] = {{"/u/1.qyf", "Über"},    {"/u/2.qyf", "ÉCLAIR"},  {"/u/3.qyf", "Straße"},
                {"/u/4.qyf", "ΣΊΣΥΦΟΣ"}, {"/u/5.qyf", "мышь"},    {"/u/6.qyf", "strasse"}};
    // Six rows are added with only Tag1 set. Because the three fixture rows are still present,
    // some cases narrow the search by path.
    for (const auto &r : rows)
        ASSERT_TRUE(index.put(fixtureRow(r.path, {none, none, none, QString::fromUtf8(r.tag),
                                                  none, none}),
                              error))
            << error.toStdString();
    // 'STRAẞE' finds only "Straße" and 'STRASSE' finds only "strasse". Both bounds of the range
    // fold to the same text, so only "Über" lies in it. '____' counts characters, which is why the
    // four-letter "Über" and "мышь" match. '/U/%' matches the lower-case paths, so path patterns
    // fold too. NOT LIKE '%S%' drops /u/3 and /u/6, while the Greek Σ is not S.
    const struct
    {
        const char *query;
        QStringList paths;
    } cases[] = {
        {"WHERE Tavrin.Orlix.Tag1 = 'über'", {"/u/1.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'ÜBER'", {"/u/1.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'éclair'", {"/u/2.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'STRAẞE'", {"/u/3.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'STRASSE'", {"/u/6.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'σίσυφος'", {"/u/4.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 = 'МЫШЬ'", {"/u/5.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 <> 'мЫшЬ' AND System.ItemPathDisplay LIKE '/U/%'",
         {"/u/1.qyf", "/u/2.qyf", "/u/3.qyf", "/u/4.qyf", "/u/6.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 >= 'ÜBER' AND Tavrin.Orlix.Tag1 <= 'über'", {"/u/1.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE 'ü%'", {"/u/1.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE 'É_LAIR'", {"/u/2.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE '%ẞE'", {"/u/3.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE 'σ%ΦΟς'", {"/u/4.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE 'МЫ_Ь'", {"/u/5.qyf"}},
        {"WHERE Tavrin.Orlix.Tag1 LIKE '____'", {"/u/1.qyf", "/u/5.qyf"}}, // characters
        {"WHERE Tavrin.Orlix.Tag1 NOT LIKE '%S%' AND System.ItemPathDisplay LIKE '/u/%'",
         {"/u/1.qyf", "/u/2.qyf", "/u/4.qyf", "/u/5.qyf"}},
    };
    // The case texts are UTF-8 bytes, so they are converted with fromUtf8.
    for (const auto &c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.query)), c.paths) << c.query;

    // The simple search's comparison of each value's text folds alike.
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    SearchQuery query;
    // The condition is built directly, without parsing.
    query.where = SearchCondition::leaf(SearchCondition::TextEquals,
                                        translator.columnOf("Tavrin.Orlix.Tag1"), {},
                                        QString::fromUtf8("Éclair"));
    SearchReader reader;
    ASSERT_TRUE(reader.open(file, error));
    QStringList paths;
    // Only the paths found are checked here, not the outcome.
    reader.run(translator.toSql(query), [&](const QString &p, const QString &) { paths << p; },
               error);
    EXPECT_EQ(paths, QStringList{"/u/2.qyf"});
}

TEST_F(SearchQueryTest, HostileQueriesFailAndLeaveTheIndexAlone)
{
    // The index is closed first so the digest holds the file's settled bytes. If it still matches
    // at the end, no parse attempt wrote to the file.
    index.close();
    const QByteArray before = fileDigest(file);
    // These three are otherwise well formed, so they are rejected by size alone. They are 100
    // nested parentheses, 301 conditions joined by OR, and a literal of 1 << 20 = 1,048,576
    // characters.
    const QString deep = "WHERE " + QString(100, u'(') + "Tavrin.Orlix.Age = 'x'" + QString(100, u')');
    QString manyOr = "WHERE Tavrin.Orlix.Age = 'x'";
    for (int i = 0; i < 300; ++i)
        manyOr += " OR Tavrin.Orlix.Age = 'x'";
    const QString huge = "WHERE Tavrin.Orlix.Age = '" + QString(1 << 20, u'a') + "'";
    const QString cases[] = {
        "WHERE Tavrin.Orlix.Age = 'x'; DROP TABLE items",
        "WHERE Tavrin.Orlix.Age = 'x' UNION SELECT path, path FROM items",
        "WHERE Tavrin.Orlix.Age IN (SELECT path FROM items)",
        "WHERE Tavrin.Orlix.Age = (SELECT 1)",
        "WHERE Tavrin.Orlix.Age = 'x' -- rest",
        "WHERE Tavrin.Orlix.Age = 'x' /* rest */",
        "ATTACH DATABASE '/tmp/other.db' AS other",
        "PRAGMA writable_schema = 1",
        "WHERE sqlite_master.name = 'items'",
        "WHERE lower(Tavrin.Orlix.Age) = 'x'",
        "WHERE load_extension('x') IS NULL",
        "WHERE Tavrin.Orlix.Nothing = 'x'",
        "WHERE Tavrin.Orlix.Age = x'41'",
        "WHERE Tavrin.Orlix.Age = 'x' ORDER BY 1",
        "WHERE Tavrin.Orlix.Age = \"x\"",
        "WHERE Tavrin.Orlix.Age = 'unterminated",
        "WHERE Tavrin.Orlix.Age LIKE 'x' ESCAPE '\\'",
        "WHERE Tavrin.Orlix.Age = ?",
        "SELECT * FROM items",
        deep,
        manyOr,
        huge,
    };
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    for (const QString &text : cases) {
        SearchQuery query;
        QString error;
        // Only the first 80 characters are printed, since one case is over a megabyte long.
        EXPECT_FALSE(translator.parse(text, query, error)) << text.left(80).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fileDigest(file), before);
}

TEST_F(SearchQueryTest, TheLargestAcceptedQueriesStillPrepare)
{
    QString chain = "WHERE Tavrin.Orlix.Age = 1";
    // The chain holds exactly kMaxConditions conditions: the first, then kMaxConditions - 1 more.
    // Every fiftieth joiner is OR (at i = 50, i % 50 is 0), so AND and OR mix.
    for (int i = 1; i < kMaxConditions; ++i)
        chain += (i % 50 ? " AND " : " OR ") + QString("Tavrin.Orlix.Age <> %1").arg(i);
    QString nested = "Tavrin.Orlix.Age = 'x'";
    // Each of the kMaxDepth / 2 passes wraps the text so far in NOT and a parenthesised OR.
    for (int i = 0; i < kMaxDepth / 2; ++i)
        nested = "NOT (" + nested + " OR Tavrin.Orlix.Tag1 IS NULL)";
    nested = "WHERE " + nested;
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    SearchReader reader;
    QString error;
    ASSERT_TRUE(reader.open(file, error));
    for (const QString &text : {chain, nested}) {
        SearchQuery query;
        ASSERT_TRUE(translator.parse(text, query, error)) << error.toStdString();
        // check must accept the generated SQL, so queries at the parser's limits are still
        // accepted by the reader.
        EXPECT_TRUE(reader.check(translator.toSql(query), error)) << error.toStdString();
    }
}

TEST_F(SearchQueryTest, ErrorsSayWhatWasExpectedWhere)
{
    const struct
    {
        const char *query;
        const char *message;
    } cases[] = {
        {"WHERE Tavrin.Orlix.Age 'x'",
         "Expected an operator (= <> != < <= > >=), LIKE, NOT LIKE or IS at line 1, column 24."},
        {"WHERE Tavrin.Orlix.Age = 'x'\nAND", "Expected a property name at line 2, column 4."},
        {"WHERE Foo = 1", "Expected a property name at line 1, column 7: \"Foo\" is none."},
        {"WHERE (Tavrin.Orlix.Age = 'x'", "Expected AND, OR or a closing parenthesis at line 1, column 30."},
        {"WHERE Tavrin.Orlix.Age = 'x'; DROP",
         "Expected a name, an operator, a quoted text or a number at line 1, column 29."},
    };
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    for (const auto &c : cases) {
        SearchQuery query;
        QString error;
        EXPECT_FALSE(translator.parse(c.query, query, error));
        // The whole message must match, not just its start.
        EXPECT_EQ(error.toStdString(), c.message) << c.query;
    }
}

TEST_F(SearchQueryTest, ValuesAreBoundAndNeverPartOfTheStatement)
{
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    SearchQuery query;
    QString error;
    // The doubled quote makes the first value x' OR 1=1 --, all of it one literal.
    ASSERT_TRUE(translator.parse("WHERE Tavrin.Orlix.Tag1 = 'x'' OR 1=1 --' OR "
                                 "Tavrin.Orlix.FrameWidth = 77 OR Tavrin.Orlix.Age LIKE 'zz%'",
                                 query, error));
    const SqlStatement sql = translator.toSql(query);
    // Bindings come in order of appearance, and 77 is bound as a qint64.
    EXPECT_EQ(sql.bindings, (QVariantList{"x' OR 1=1 --", qint64(77), "zz%"}));
    EXPECT_FALSE(sql.sql.contains("1=1"));
    EXPECT_FALSE(sql.sql.contains("77"));
    EXPECT_FALSE(sql.sql.contains("zz"));
    // No Tag1 equals that text, so the value finds nothing.
    EXPECT_TRUE(run("WHERE Tavrin.Orlix.Tag1 = 'x'' OR 1=1 --'").isEmpty());
}

TEST_F(SearchQueryTest, TheReadOnlyConnectionRefusesAllButReadingTheTable)
{
    index.close();
    const QByteArray before = fileDigest(file);
    SearchReader reader;
    QString error;
    ASSERT_TRUE(reader.open(file, error));
    const SqlStatement refused[] = {
        {"SELECT name, sql FROM sqlite_master", {}},
        {"SELECT path, path FROM items; DELETE FROM items", {}},
        {"SELECT upper(path), path FROM items", {}},
        {"DELETE FROM items", {}},
        {"UPDATE items SET stale = 1", {}},
        {"PRAGMA journal_mode", {}},
        {"ATTACH DATABASE ':memory:' AS other", {}},
        {"SELECT path, path FROM items WHERE path = ?", {}}, // a parameter left unbound
    };
    for (const SqlStatement &s : refused)
        EXPECT_FALSE(reader.check(s, error)) << s.sql.toStdString();
    EXPECT_TRUE(reader.check({"SELECT path, path FROM items WHERE path LIKE ?", {"%a%"}}, error))
        << error.toStdString();
    // The reader is closed before the digest is taken.
    reader.close();
    EXPECT_EQ(fileDigest(file), before);
}

TEST_F(SearchQueryTest, SimpleSearchComparesTheTextFormOfEachValue)
{
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    const auto find = [&](const QString &name, const QString &typed, bool negate) {
        SearchQuery query;
        query.where = SearchCondition::leaf(SearchCondition::TextEquals, translator.columnOf(name),
                                            {}, typed);
        if (negate)
            query.where = SearchCondition::node(SearchCondition::Not, std::move(query.where));
        SearchReader reader;
        QString error;
        // EXPECT rather than ASSERT, because the lambda returns a value.
        EXPECT_TRUE(reader.open(file, error));
        QStringList paths;
        reader.run(translator.toSql(query), [&](const QString &p, const QString &) { paths << p; },
                   error);
        return paths;
    };
    // The integer 512 matches by its text. Row c's 1024.0 and b's 256 do not.
    EXPECT_EQ(find("Tavrin.Orlix.FrameWidth", "512", false), QStringList{"/d/a.qyf"});
    EXPECT_EQ(find("Tavrin.Orlix.Tag1", "o'brien", false), QStringList{"/d/a.qyf"});
    // Every row has a Tag1, so NOT leaves a and b: only c's "512" equals.
    EXPECT_EQ(find("Tavrin.Orlix.Tag1", "512", true), (QStringList{"/d/a.qyf", "/d/b.QYF"}));
}

TEST_F(SearchQueryTest, InterruptKeepsTheRowsAlreadyListed)
{
    QString error;
    ASSERT_TRUE(index.begin(error));
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(index.put(fixtureRow(QString("/big/%1.qyf").arg(i, 5, 10, QChar('0')), {}), error));
    ASSERT_TRUE(index.commit(error));
    SearchReader reader;
    ASSERT_TRUE(reader.open(file, error));
    const SearchQueryTranslator translator = index.translator("Tavrin.Orlix.CreatedOn");
    SearchQuery query;
    ASSERT_TRUE(translator.parse("WHERE System.ItemPathDisplay LIKE '/big/%'", query, error));
    QStringList paths;
    const auto outcome = reader.run(
        translator.toSql(query),
        [&](const QString &p, const QString &) {
            paths << p;
            // interrupt is called from inside the callback on the tenth row. That row is kept and
            // no later one is listed.
            if (paths.size() == 10)
                reader.interrupt();
        },
        error);
    EXPECT_EQ(outcome, SearchReader::Outcome::Interrupted);
    ASSERT_EQ(paths.size(), 10);
    EXPECT_EQ(paths.last(), "/big/00009.qyf");
}

} // namespace
