/*
 * Parses the typed query language into a SearchCondition tree and writes that tree out as one
 * SELECT statement with bound values. SearchQueryTranslator::parse checks the length and runs a
 * one-shot Parser. The Parser pulls tokens one at a time with next() and descends through
 * condition, term and factor, keeping the first error message in m_error. toSql then walks the
 * finished tree with appendCondition, appending each ? and its binding together, so the n-th ?
 * meets the n-th value. Column indices in the tree are positions in the translator's name list,
 * and each picks the sqlColumns entry at the same position.
 */
#include "platform/search/searchquery.h"

#include <QCoreApplication>

#include <cmath>

namespace orlix::search {

// Builds a condition without children: Compare takes op and literal, Like and NotLike take the
// pattern as literal, and IsNull and IsNotNull need only the column.
std::unique_ptr<SearchCondition> SearchCondition::leaf(Kind kind, int column, QString op,
                                                       QVariant literal)
{
    auto c = std::make_unique<SearchCondition>();
    c->kind = kind;
    c->column = column;
    c->op = std::move(op);
    c->literal = std::move(literal);
    return c;
}

// Builds an inner node that owns its operands; b is left out when null, so a Not node built with
// one operand has exactly one child, which appendCondition reads with at(0).
std::unique_ptr<SearchCondition> SearchCondition::node(Kind kind,
                                                       std::unique_ptr<SearchCondition> a,
                                                       std::unique_ptr<SearchCondition> b)
{
    auto c = std::make_unique<SearchCondition>();
    c->kind = kind;
    c->children.push_back(std::move(a));
    if (b)
        c->children.push_back(std::move(b));
    return c;
}

// Doubles each double quote inside the name, so my"col becomes "my""col" and cannot end the
// identifier early.
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {

// Translates in the SearchQuery context, the same context parse uses for its length message.
QString tr(const char *text)
{
    return QCoreApplication::translate("SearchQuery", text);
}

// pos is the index in the query text where the token starts and is turned into line and column for
// messages; number holds a qint64 or a double for Number tokens.
struct Token
{
    enum Kind { End, Word, Text, Number, Op, LParen, RParen, Comma };
    Kind kind = End;
    QString text; // the word, operator, or the text literal without quotes
    QVariant number;
    qsizetype pos = 0;
};

// Recursive-descent parser for one query text. It holds references to the text and the translator,
// so it must not outlive them; m_error keeps the message that fail later copies out.
class Parser
{
public:
    Parser(const QString &text, const SearchQueryTranslator &translator)
        : m_text(text), m_translator(translator)
    {
    }

    // Loads the first token, then reads an optional WHERE clause and an optional ORDER BY list in
    // that order; any token left before End is an error.
    bool parse(SearchQuery &query, QString &error)
    {
        if (!next())
            return fail(error);
        if (isWord("WHERE")) {
            if (!next())
                return fail(error);
            // Parsing starts at depth 0; each parenthesis and each NOT adds one level.
            query.where = condition(0);
            if (!query.where)
                return fail(error);
        }
        if (isWord("ORDER")) {
            if (!next())
                return fail(error);
            if (!isWord("BY"))
                return expected(tr("BY"), error);
            if (!next())
                return fail(error);
            for (;;) {
                SearchOrder order;
                order.column = columnName();
                if (order.column < 0)
                    return fail(error);
                if (isWord("ASC") || isWord("DESC")) {
                    order.descending = isWord("DESC");
                    if (!next())
                        return fail(error);
                }
                query.order.push_back(order);
                // The check comes after the push, so with kMaxConditions at 256 the 257th key is
                // the first one rejected.
                if (query.order.size() > std::size_t(kMaxConditions)) {
                    m_error = tr("too many sort keys");
                    return fail(error);
                }
                // A comma means another key follows; anything else ends the list and is checked
                // against End below.
                if (m_token.kind != Token::Comma)
                    break;
                if (!next())
                    return fail(error);
            }
        }
        if (m_token.kind != Token::End) {
            // Clears any earlier message so that expected writes its own hint, which depends on
            // whether an ORDER BY list was read.
            m_error.clear();
            return expected(query.order.empty() ? tr("WHERE, ORDER BY, AND, OR or the end")
                                                : tr("a comma or the end"),
                            error);
        }
        return true;
    }

private:
    // Only Word tokens can match, and letter case is ignored, so where, Where and WHERE are the
    // same keyword.
    bool isWord(const char *word) const
    {
        return m_token.kind == Token::Word &&
               m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool fail(QString &error)
    {
        error = m_error;
        return false;
    }

    // Keeps a message already set by the tokenizer or a deeper rule, so the first, most specific
    // error wins over the generic hint.
    bool expected(const QString &what, QString &error)
    {
        if (m_error.isEmpty())
            setExpected(what);
        return fail(error);
    }

    void setExpected(const QString &what)
    {
        const auto [line, column] = lineColumn(m_token.pos);
        m_error = tr("Expected %1 at line %2, column %3.").arg(what).arg(line).arg(column);
    }

    std::pair<int, int> lineColumn(qsizetype pos) const
    {
        int line = 1;
        qsizetype start = 0;
        for (qsizetype i = 0; i < pos && i < m_text.size(); ++i)
            if (m_text[i] == u'\n') {
                ++line;
                start = i + 1;
            }
        return {line, int(pos - start + 1)};
    }

    // Reads the next token into m_token; false on a character outside the subset.
    bool next()
    {
        qsizetype i = m_pos;
        while (i < m_text.size() && m_text[i].isSpace())
            ++i;
        // The token is reset before reading, so an End token carries pos equal to the text length
        // and end-of-text errors point just past the last character.
        m_token = Token{};
        m_token.pos = i;
        if (i >= m_text.size()) {
            m_pos = i;
            return true;
        }
        const QChar c = m_text[i];
        auto isWordStart = [](QChar ch) {
            return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
        };
        // Dots are word characters, so a dotted property name such as System.ItemPathDisplay is
        // read as one Word.
        auto isWordChar = [&](QChar ch) {
            return isWordStart(ch) || (ch >= u'0' && ch <= u'9') || ch == u'.';
        };
        auto isDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
        if (isWordStart(c)) {
            qsizetype j = i;
            while (j < m_text.size() && isWordChar(m_text[j]))
                ++j;
            m_token.kind = Token::Word;
            m_token.text = m_text.mid(i, j - i);
            m_pos = j;
            return true;
        }
        // In a quoted text, two quotes in a row stand for one quote and the scan goes on, so
        // 'it''s' yields it's. Running off the end reports the error at the opening quote, since
        // m_token.pos still points there.
        if (c == u'\'') {
            QString value;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= m_text.size()) {
                    setExpected(tr("a closing quote for the text that starts here"));
                    return false;
                }
                if (m_text[j] == u'\'') {
                    if (j + 1 < m_text.size() && m_text[j + 1] == u'\'') {
                        value += u'\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += m_text[j++];
            }
            m_token.kind = Token::Text;
            m_token.text = value;
            m_pos = j;
            return true;
        }
        // A number starts with a digit, or with a sign or dot followed by a digit or dot, so -3,
        // +.5 and .5 are numbers while a lone - is not.
        if (isDigit(c) || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < m_text.size() &&
                           (isDigit(m_text[i + 1]) || m_text[i + 1] == u'.'))) {
            qsizetype j = i;
            if (m_text[j] == u'-' || m_text[j] == u'+')
                ++j;
            bool real = false;
            while (j < m_text.size() && isDigit(m_text[j]))
                ++j;
            if (j < m_text.size() && m_text[j] == u'.') {
                real = true;
                ++j;
                while (j < m_text.size() && isDigit(m_text[j]))
                    ++j;
            }
            // The exponent is taken only when a digit follows the e, after an optional sign;
            // otherwise j stays on the e and the blank check below rejects the token.
            if (j < m_text.size() && (m_text[j] == u'e' || m_text[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < m_text.size() && (m_text[k] == u'-' || m_text[k] == u'+'))
                    ++k;
                if (k < m_text.size() && isDigit(m_text[k])) {
                    real = true;
                    j = k;
                    while (j < m_text.size() && isDigit(m_text[j]))
                        ++j;
                }
            }
            const QString digits = m_text.mid(i, j - i);
            bool ok = false;
            // A literal without a dot or exponent is tried as a 64-bit integer first; one too
            // large for qint64, such as 99999999999999999999, fails there and is read as a double
            // instead.
            if (!real) {
                const qlonglong v = digits.toLongLong(&ok);
                if (ok)
                    m_token.number = QVariant::fromValue<qint64>(v);
            }
            if (!ok) {
                const double v = digits.toDouble(&ok);
                // A value that overflows a double, such as 1e999, is refused rather than stored as
                // infinity.
                if (!ok || !std::isfinite(v)) {
                    setExpected(tr("a number"));
                    return false;
                }
                m_token.number = v;
            }
            // A letter, digit or dot right after the number, as in 12kb, is an error placed at
            // that character, so numbers and names never run together.
            if (j < m_text.size() && isWordChar(m_text[j])) {
                m_token.pos = j;
                setExpected(tr("a blank after the number"));
                return false;
            }
            m_token.kind = Token::Number;
            m_pos = j;
            return true;
        }
        // Two-character operators are tried before their one-character prefixes, so <= is not read
        // as < followed by =. != is stored as <>, so later code sees one spelling.
        static const char *const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            const QLatin1String o(op);
            if (QStringView(m_text).mid(i).startsWith(o)) {
                m_token.kind = Token::Op;
                m_token.text = o == QLatin1String("!=") ? QStringLiteral("<>") : QString(o);
                m_pos = i + o.size();
                return true;
            }
        }
        if (c == u'(' || c == u')' || c == u',') {
            m_token.kind = c == u'(' ? Token::LParen : c == u')' ? Token::RParen : Token::Comma;
            m_pos = i + 1;
            return true;
        }
        setExpected(tr("a name, an operator, a quoted text or a number"));
        return false;
    }

    // Reads a property name and moves past it, returning its index in the translator's names, or
    // -1 with m_error set. Keywords are refused, so no name can be LIKE or NULL.
    int columnName()
    {
        if (m_token.kind != Token::Word || isKeyword()) {
            setExpected(tr("a property name"));
            return -1;
        }
        const int column = m_translator.columnOf(m_token.text);
        if (column < 0) {
            const auto [line, col] = lineColumn(m_token.pos);
            // The unknown name is cut to 80 characters so that a very long word does not swell the
            // message.
            m_error = tr("Expected a property name at line %1, column %2: \"%3\" is none.")
                          .arg(line)
                          .arg(col)
                          .arg(m_token.text.left(80));
            return -1;
        }
        if (!next())
            return -1;
        return column;
    }

    bool isKeyword() const
    {
        for (const char *k : {"WHERE", "ORDER", "BY", "ASC", "DESC", "AND", "OR", "NOT",
                              "LIKE", "IS", "NULL", "TRUE", "FALSE"})
            if (isWord(k))
                return true;
        return false;
    }

    // Counts each leaf condition before it is read; with kMaxConditions at 256, the 257th leaf
    // fails.
    bool countCondition()
    {
        if (++m_conditions > kMaxConditions) {
            m_error = tr("The query holds more than %1 conditions.").arg(kMaxConditions);
            return false;
        }
        return true;
    }

    // False, with the error, when conditions nest deeper than allowed.
    bool depthAllowed(int depth)
    {
        // Depth 32 is still allowed, so the parse fails only once 33 parentheses or NOTs are
        // nested.
        if (depth <= kMaxDepth)
            return true;
        const auto [line, column] = lineColumn(m_token.pos);
        m_error = tr("Conditions nest deeper than %1 levels at line %2, column %3.")
                      .arg(kMaxDepth)
                      .arg(line)
                      .arg(column);
        return false;
    }

    // operand { word operand }, joined from the left by op.
    std::unique_ptr<SearchCondition> chain(int depth, const char *word, SearchCondition::Kind op,
                                           std::unique_ptr<SearchCondition> (Parser::*operand)(int))
    {
        // The loop stops as soon as an operand fails, returning null with m_error already set by
        // that operand. Example: a AND b AND c becomes And(And(a,b),c), which appendCondition
        // later writes flat.
        auto left = (this->*operand)(depth);
        while (left && isWord(word)) {
            if (!next())
                return {};
            auto right = (this->*operand)(depth);
            if (!right)
                return {};
            left = SearchCondition::node(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<SearchCondition> condition(int depth)
    {
        // Depth is checked here and in factor but not in term, which runs at the same depth as its
        // condition.
        if (!depthAllowed(depth))
            return {};
        return chain(depth, "OR", SearchCondition::Or, &Parser::term);
    }

    std::unique_ptr<SearchCondition> term(int depth)
    {
        return chain(depth, "AND", SearchCondition::And, &Parser::factor);
    }

    std::unique_ptr<SearchCondition> factor(int depth)
    {
        if (!depthAllowed(depth))
            return {};
        // NOT before a factor wraps it in a Not node; the inner factor runs one level deeper, so a
        // long run of NOTs also reaches the depth limit.
        if (isWord("NOT")) {
            if (!next())
                return {};
            auto inner = factor(depth + 1);
            if (!inner)
                return {};
            return SearchCondition::node(SearchCondition::Not, std::move(inner));
        }
        // A parenthesised condition is returned as it is, without a node of its own; only the
        // depth records the parentheses.
        if (m_token.kind == Token::LParen) {
            if (!next())
                return {};
            auto inner = condition(depth + 1);
            if (!inner)
                return {};
            if (m_token.kind != Token::RParen) {
                setExpected(tr("AND, OR or a closing parenthesis"));
                return {};
            }
            if (!next())
                return {};
            return inner;
        }
        if (!countCondition())
            return {};
        const int column = columnName();
        if (column < 0)
            return {};
        // An operator makes a Compare; TRUE and FALSE become the integers 1 and 0, so they compare
        // with numbers only.
        if (m_token.kind == Token::Op) {
            const QString op = m_token.text;
            if (!next())
                return {};
            QVariant literal;
            if (m_token.kind == Token::Text)
                literal = m_token.text;
            else if (m_token.kind == Token::Number)
                literal = m_token.number;
            else if (isWord("TRUE") || isWord("FALSE"))
                literal = QVariant::fromValue<qint64>(isWord("TRUE") ? 1 : 0);
            else {
                setExpected(tr("a quoted text, a number, TRUE or FALSE"));
                return {};
            }
            if (!next())
                return {};
            return SearchCondition::leaf(SearchCondition::Compare, column, op, literal);
        }
        // After a name, NOT is only allowed as the start of NOT LIKE.
        bool negated = false;
        if (isWord("NOT")) {
            negated = true;
            if (!next())
                return {};
            if (!isWord("LIKE")) {
                setExpected(tr("LIKE"));
                return {};
            }
        }
        if (isWord("LIKE")) {
            if (!next())
                return {};
            if (m_token.kind != Token::Text) {
                setExpected(tr("a quoted pattern"));
                return {};
            }
            QString pattern = m_token.text;
            if (!next())
                return {};
            return SearchCondition::leaf(negated ? SearchCondition::NotLike : SearchCondition::Like,
                                         column, {}, pattern);
        }
        if (isWord("IS")) {
            if (!next())
                return {};
            bool isNot = false;
            if (isWord("NOT")) {
                isNot = true;
                if (!next())
                    return {};
            }
            if (!isWord("NULL")) {
                setExpected(tr("NULL"));
                return {};
            }
            if (!next())
                return {};
            return SearchCondition::leaf(isNot ? SearchCondition::IsNotNull : SearchCondition::IsNull,
                                         column);
        }
        setExpected(tr("an operator (= <> != < <= > >=), LIKE, NOT LIKE or IS"));
        return {};
    }

    const QString &m_text;
    const SearchQueryTranslator &m_translator;
    qsizetype m_pos = 0;
    Token m_token;
    QString m_error;
    int m_conditions = 0;
};

} // namespace

SearchQueryTranslator::SearchQueryTranslator(QStringList names, QStringList sqlColumns,
                                             QString table, int resultColumn)
    : m_names(std::move(names)), m_sqlColumns(std::move(sqlColumns)), m_table(std::move(table)),
      m_resultColumn(resultColumn)
{
}

int SearchQueryTranslator::columnOf(const QString &name) const
{
    // Names are matched ignoring letter case; if two names differ only in case, the first one
    // wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool SearchQueryTranslator::parse(const QString &text, SearchQuery &query, QString &error) const
{
    // query is emptied first and again on failure, so the caller never keeps a half-built tree.
    query = SearchQuery{};
    // The limit counts the UTF-16 code units of the text and is checked before any parsing.
    if (text.size() > kMaxQueryLength) {
        error = QCoreApplication::translate("SearchQuery",
                                            "The query is longer than %1 characters.")
                    .arg(kMaxQueryLength);
        return false;
    }
    Parser parser(text, *this);
    if (!parser.parse(query, error)) {
        query = SearchQuery{};
        return false;
    }
    return true;
}

namespace {

// Writes one condition into out; each ? is pushed with its binding at once and operands are
// visited left to right, so bindings follow the order of the ? in the text.
void appendCondition(const SearchCondition &c, const QStringList &columns, SqlStatement &out)
{
    const auto col = [&] { return quoteIdentifier(columns.at(c.column)); };
    switch (c.kind) {
    case SearchCondition::Or:
    case SearchCondition::And: {
        // A chain of one operator is written flat: nested parentheses for
        // each link would overflow SQLite's parser long before our limits.
        std::vector<const SearchCondition *> operands;
        // An explicit stack takes the tree apart: children are pushed in reverse so they come off
        // left to right, nodes of the same kind are opened up, and any other node becomes one
        // operand. Example: Or(Or(a,b),And(c,d)) gives operands a, b and the And, written (a OR b
        // OR (c AND d)).
        std::vector<const SearchCondition *> pending{&c};
        while (!pending.empty()) {
            const SearchCondition *n = pending.back();
            pending.pop_back();
            if (n->kind == c.kind) {
                for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                    pending.push_back(it->get());
            } else {
                operands.push_back(n);
            }
        }
        out.sql += u'(';
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (i)
                out.sql += c.kind == SearchCondition::Or ? QLatin1String(" OR ")
                                                         : QLatin1String(" AND ");
            appendCondition(*operands[i], columns, out);
        }
        out.sql += u')';
        return;
    }
    case SearchCondition::Not:
        out.sql += QLatin1String("NOT (");
        appendCondition(*c.children.at(0), columns, out);
        out.sql += u')';
        return;
    case SearchCondition::Compare: {
        // Every text sorts above every number, so '' splits a column's values
        // into numbers and texts without calling a function.
        const bool text = c.literal.typeId() == QMetaType::QString;
        // A text literal compares under the fold collation, so 'abc' = 'ABC' holds. A NULL column
        // fails both guards, since any comparison with NULL is NULL. QLatin1String::arg fills
        // every %1 with the same column.
        if (text)
            out.sql += QLatin1String("(%1 >= '' AND %1 %2 ? COLLATE %3)")
                           .arg(col(), c.op, QLatin1String(kFoldCollation));
        else
            out.sql += QLatin1String("(%1 < '' AND %1 %2 ?)").arg(col(), c.op);
        out.bindings.push_back(c.literal);
        return;
    }
    // The column is cast to text, so a stored number is compared in its text form; the literal is
    // bound as a string.
    case SearchCondition::TextEquals:
        out.sql += QLatin1String("CAST(%1 AS TEXT) = ? COLLATE %2")
                       .arg(col(), QLatin1String(kFoldCollation));
        out.bindings.push_back(c.literal.toString());
        return;
    // The pattern is bound as text. A NULL column makes both LIKE and NOT LIKE NULL, so such a row
    // matches neither form.
    case SearchCondition::Like:
    case SearchCondition::NotLike:
        out.sql += QLatin1String("%1 %2 ?").arg(
            col(), c.kind == SearchCondition::Like ? QLatin1String("LIKE")
                                                   : QLatin1String("NOT LIKE"));
        out.bindings.push_back(c.literal.toString());
        return;
    case SearchCondition::IsNull:
        out.sql += QLatin1String("%1 IS NULL").arg(col());
        return;
    case SearchCondition::IsNotNull:
        out.sql += QLatin1String("%1 IS NOT NULL").arg(col());
        return;
    }
}

} // namespace

SqlStatement SearchQueryTranslator::toSql(const SearchQuery &query) const
{
    // The path column is selected first and the result column second; SearchReader::run reads them
    // as columns 0 and 1.
    SqlStatement out;
    out.sql = QLatin1String("SELECT %1, %2 FROM %3")
                  .arg(quoteIdentifier(m_sqlColumns.at(0)),
                       quoteIdentifier(m_sqlColumns.at(m_resultColumn)), quoteIdentifier(m_table));
    if (query.where) {
        out.sql += QLatin1String(" WHERE ");
        appendCondition(*query.where, m_sqlColumns, out);
    }
    // The path is appended after any requested keys, so rows with equal keys come out in path
    // order and an empty order list gives ORDER BY path alone.
    out.sql += QLatin1String(" ORDER BY ");
    for (const SearchOrder &o : query.order)
        out.sql += quoteIdentifier(m_sqlColumns.at(o.column)) +
                   (o.descending ? QLatin1String(" DESC, ") : QLatin1String(" ASC, "));
    out.sql += quoteIdentifier(m_sqlColumns.at(0));
    return out;
}

} // namespace orlix::search
