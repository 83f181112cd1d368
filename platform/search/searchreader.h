#pragma once
// SearchReader: runs translated queries on a read-only connection to the
// index. The connection refuses everything but reading the items table and
// calling LIKE, runs in defensive mode without extensions and under tight
// limits, and stops between steps when interrupt() was called from any thread.
// Its LIKE and the collation kFoldCollation ignore case by Unicode's folding.

#include "platform/search/searchquery.h"

#include <QString>

#include <atomic>
#include <functional>

struct sqlite3;

namespace orlix::search {

class SearchReader
{
public:
    SearchReader();
    ~SearchReader();
    SearchReader(const SearchReader &) = delete;
    SearchReader &operator=(const SearchReader &) = delete;

    bool open(const QString &indexFile, QString &error);
    void close();

    // Prepares statement (with every value bound) without running it.
    bool check(const SqlStatement &statement, QString &error);

    // Calls row for each result (path, the second column's text) until the
    // end, an error or an interrupt; the rows already handed over stand.
    enum class Outcome { Done, Interrupted, Failed };
    Outcome run(const SqlStatement &statement,
                const std::function<void(const QString &path, const QString &second)> &row,
                QString &error);

    // Thread-safe: asks a running query to stop at its next step.
    void interrupt() { m_stop.store(true); }
    bool interrupted() const { return m_stop.load(); }

private:
    static int progress(void *self);
    sqlite3 *m_db = nullptr;
    std::atomic<bool> m_stop{false};
};

} // namespace orlix::search
