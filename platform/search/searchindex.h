#pragma once
// SearchIndex: the desktop-search index, one SQLite file (WAL journal) with
// one table "items": the canonical path (key), the extension, size, mtime
// (nanoseconds since the epoch), a stale flag and one column per property
// name the owner gives. An index that is damaged, of another version or with
// other columns is deleted and built anew, empty; one that cannot be opened
// for another reason (a full disk, no write permission) is left as it is.

#include "platform/search/searchquery.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace orlix::search {

inline constexpr char kTable[] = "items";
// 2: a row without the file's properties is always stale. An index of version 1 may hold
// such rows as fresh (files the program had open), so it is built anew.
inline constexpr int kSchemaVersion = 2;

struct SearchRow
{
    QString path;
    QString extension;
    qint64 size = 0;
    qint64 mtime = 0;
    bool stale = false;
    QVariantList values; // one per property column; invalid = none
};

struct SearchEntry
{
    qint64 size = 0;
    qint64 mtime = 0;
    bool stale = false;
};

class SearchIndex
{
public:
    // columns: the property names, one column each, in this order.
    explicit SearchIndex(QStringList columns);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // Opens or creates file; rebuilds it when damaged or of another layout.
    // Any other failure leaves the file alone and says why in error.
    bool open(const QString &file, QString &error);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool wasRebuilt() const { return m_rebuilt; }
    QString fileName() const { return m_file; }
    const QStringList &columns() const { return m_columns; }

    bool begin(QString &error);
    bool commit(QString &error);
    void rollback();

    // Inserts or replaces the row of row.path.
    bool put(const SearchRow &row, QString &error);
    bool remove(const QString &path, QString &error);
    // Marks the rows of paths stale in one transaction; paths without a row
    // are skipped. Reads no file.
    bool markStale(const QStringList &paths, QString &error);
    // Every row's key with its size, mtime and flag.
    QHash<QString, SearchEntry> entries(QString &error) const;
    QStringList stalePaths(QString &error) const;
    // The stored row of path (for checks); false when there is none.
    bool row(const QString &path, SearchRow &out, QString &error) const;

    // The names a typed query may use and the translator over this table.
    QStringList queryNames() const;
    SearchQueryTranslator translator(const QString &resultName) const;

private:
    enum class Layout { Matches, Differs, Unreadable };
    bool create(QString &error);
    // Differs for another layout or a damaged file; Unreadable when the file
    // could not be read for another reason.
    Layout checkLayout(QString &error);
    Layout tryOpen(const QByteArray &name, QString &error);
    bool exec(const char *sql, QString &error);

    QStringList m_columns;
    QString m_file;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr; // prepared once per open
    bool m_rebuilt = false;
};

} // namespace orlix::search
