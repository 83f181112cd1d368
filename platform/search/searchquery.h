#pragma once
// Typed search conditions: a small, documented subset of the desktop-search
// query language, parsed into a condition tree and turned into one SQL
// statement whose every value is a bound parameter. Only names from the
// index's own column list reach the SQL text.
//
//   query   := [WHERE cond] [ORDER BY name [ASC|DESC] {, name [ASC|DESC]}]
//   cond    := term {OR term};  term := factor {AND factor}
//   factor  := NOT factor | ( cond ) | name op literal
//            | name [NOT] LIKE 'pattern' | name IS [NOT] NULL
//   op      := = | <> | != | < | <= | > | >=
//   literal := 'text' ('' stands for a quote) | number | TRUE | FALSE
//
// Keywords and names ignore letter case. Comparisons ignore letter case (Unicode
// case folding, LIKE included); a quoted literal compares with texts only, a number or TRUE/FALSE with
// numbers only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace orlix::search {

// The texts the fixed part of every statement names.
inline constexpr char kPathName[] = "System.ItemPathDisplay";
inline constexpr char kExtensionName[] = "System.FileExtension";
// The collation that text comparisons name; SearchReader defines it (and LIKE) with the
// case folding of all of Unicode, where SQLite's own NOCASE and LIKE fold ASCII only.
inline constexpr char kFoldCollation[] = "ORLIX_FOLD";

struct SearchCondition
{
    enum Kind { Or, And, Not, Compare, TextEquals, Like, NotLike, IsNull, IsNotNull };
    Kind kind = Compare;
    int column = -1;       // index into the translator's names
    QString op;            // for Compare: one of = <> < <= > >=
    QVariant literal;      // QString for texts, qint64 or double for numbers
    std::vector<std::unique_ptr<SearchCondition>> children;

    static std::unique_ptr<SearchCondition> leaf(Kind kind, int column, QString op = {},
                                                 QVariant literal = {});
    static std::unique_ptr<SearchCondition> node(Kind kind,
                                                 std::unique_ptr<SearchCondition> a,
                                                 std::unique_ptr<SearchCondition> b = {});
};

struct SearchOrder
{
    int column = -1;
    bool descending = false;
};

struct SearchQuery
{
    std::unique_ptr<SearchCondition> where; // null: every row
    std::vector<SearchOrder> order;         // empty: by path
};

struct SqlStatement
{
    QString sql;
    QVariantList bindings; // in the order of the ? in sql
};

// Limits on what a typed query may ask for.
inline constexpr int kMaxQueryLength = 16384;
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxConditions = 256;

class SearchQueryTranslator
{
public:
    // names: the names a query may use, in the index's column order; the
    // path and extension names come first (see SearchIndex::queryNames).
    // sqlColumns: the table's column for each name.
    SearchQueryTranslator(QStringList names, QStringList sqlColumns, QString table,
                          int resultColumn);

    int columnOf(const QString &name) const; // -1 when unknown
    // false with a message saying what was expected where.
    bool parse(const QString &text, SearchQuery &query, QString &error) const;
    // SELECT path, the result column FROM the table WHERE ... ORDER BY ...
    SqlStatement toSql(const SearchQuery &query) const;

private:
    QStringList m_names;
    QStringList m_sqlColumns;
    QString m_table;
    int m_resultColumn;
};

// An SQL identifier in double quotes.
QString quoteIdentifier(const QString &name);

} // namespace orlix::search
