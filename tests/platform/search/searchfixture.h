/*
 * Provides the shared search-index fixture: the six column names every test opens with, a row
 * builder with fixed size and mtime, three rows put into an index, and a SHA-256 digest of a
 * file's bytes that tests compare to show a file was left unchanged.
 */
#pragma once
// A small index of three rows shared by the index and query tests.

#include "platform/search/searchindex.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QStringList fixtureColumns()
{
    return {"Tavrin.Orlix.AnimalID", "Tavrin.Orlix.CreatedOn", "Tavrin.Orlix.Age",
            "Tavrin.Orlix.Tag1",     "Tavrin.Orlix.FrameWidth", "Tavrin.Orlix.SymmmetricYScan"};
}

inline orlix::search::SearchRow fixtureRow(const QString &path, QVariantList values)
{
    orlix::search::SearchRow row;
    row.path = path;
    // The extension runs from the last dot and keeps its case, so "/d/b.QYF" gives ".QYF".
    row.extension = path.mid(path.lastIndexOf(u'.'));
    row.size = 100;
    row.mtime = 1000;
    row.values = std::move(values);
    return row;
}

inline void fillFixture(orlix::search::SearchIndex &index)
{
    QString error;
    const QVariant none;
    // Values follow the order of fixtureColumns(). Row b has no Age. Row c has only Tag1, as the
    // text "512", and FrameWidth, as the double 1024.0, so tests can show that numbers and texts
    // compare apart.
    ASSERT_TRUE(index.put(fixtureRow("/d/a.qyf", {"M12", "2024-01-02", "P30", "O'Brien",
                                                  qint64(512), qint64(1)}),
                          error))
        << error.toStdString();
    ASSERT_TRUE(index.put(fixtureRow("/d/b.QYF", {"m12", "2024-02-03", none, "control",
                                                  qint64(256), qint64(0)}),
                          error));
    ASSERT_TRUE(index.put(fixtureRow("/d/c.qyf", {none, none, none, "512", 1024.0, none}), error));
}

inline QByteArray fileDigest(const QString &file)
{
    QFile f(file);
    // An unreadable file gives an empty digest, so two unreadable files compare equal.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
