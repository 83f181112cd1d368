#pragma once
// TSearchPage: the file manager's page "Search For Files". It finds data files
// in the desktop-search index by a simple form of one or two conditions or by
// a typed condition, lists their paths with their creation dates, and opens a
// file on a double-click. Queries run on a worker thread over a read-only
// connection, so the window stays responsive and "Stop Display" ends a
// listing, keeping the rows already listed.

#include "common/widgets/elidedlabel.h"
#include "common/widgets/waitcursor.h"
#include "platform/search/searchquery.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QThread;
class QTreeWidget;
class TSearchIndexer;

namespace orlix::search {
class SearchReader;
}

class TSearchPage : public QWidget
{
    Q_OBJECT
public:
    // openFile opens a listed file (the file manager's open and listing).
    explicit TSearchPage(TSearchIndexer *indexer, std::function<void(const QString &)> openFile,
                         QWidget *parent = nullptr);
    ~TSearchPage() override;

    // Without an index both "Search" buttons stay disabled.
    void SetIndexer(TSearchIndexer *indexer);
    // An index that could not be opened: the page shows the reason it is not
    // updated (SearchIndex::open's error).
    void ShowIndexUnavailable(const QString &reason);

    // The 30 properties of both condition lists and their canonical names.
    static QStringList ConditionItems();
    static QString CanonicalName(const QString &item);

    void SimpleSearchClick();  // "Search" of the simple group
    void SqlSearchClick();     // "Search" of the SQL group
    void ClearSearchListClick();
    void StopDisplayClick();
    bool IsListing() const { return m_thread != nullptr; }

    // Test hook: the listing's worker calls it after each row it read, with
    // the count read so far.
    static std::function<void(int)> rowHook;

    // The second column of the result list, item for item.
    QStringList createdOnStringList;

    // ---- controls, by their design names ----
    QGroupBox *SimpleGroup = nullptr;
    QCheckBox *tefxCheckBox1 = nullptr;
    QListWidget *TeSListBox1 = nullptr;
    QLineEdit *TeSEdit1 = nullptr;
    QRadioButton *tefxRadioButton1 = nullptr;
    QRadioButton *tefxRadioButton2 = nullptr;
    QRadioButton *tefxRadioButton3 = nullptr;
    QCheckBox *tefxCheckBox2 = nullptr;
    QListWidget *TeSListBox3 = nullptr;
    QLineEdit *TeSEdit2 = nullptr;
    QPushButton *TeButton3 = nullptr;
    QGroupBox *SqlGroup = nullptr;
    QLabel *TeLabel3 = nullptr;
    QLabel *FromLabel = nullptr;
    QPlainTextEdit *TeMemo1 = nullptr;
    QPushButton *TeButton1 = nullptr;
    QPushButton *TeButton2 = nullptr;
    QPushButton *TeButton4 = nullptr;
    QLabel *TeLabel1 = nullptr;
    // Shown while the index is brought up to date: a query then may miss
    // files that are still being read.
    ElidedLabel *IndexingLabel = nullptr;
    QLabel *HintLabel = nullptr;
    // The result list; its header holds "Full File Name" and "Created On".
    QTreeWidget *ListBox3 = nullptr;

signals:
    // A listing has ended (completed, stopped or failed).
    void listingFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createSimpleGroup();
    void createSqlGroup();
    void updateRightCondition();
    // Runs query on the worker; false (with the reason) when it cannot start.
    void startListing(const orlix::search::SearchQuery &query);
    void appendRows(const QStringList &paths, const QStringList &createdOn);
    void listingEnded(const QString &error);
    void queryFailed(const QString &reason);
    // A query refused before it ran: the emptied list has no count.
    void queryRefused(const QString &reason);
    void showCount();
    void showIndexing();

    TSearchIndexer *m_indexer;
    QString m_unavailable; // why the index cannot be updated, when it cannot
    // The indexer whose walks the page follows.
    QPointer<TSearchIndexer> m_watchedIndexer;
    std::function<void(const QString &)> m_openFile;
    QThread *m_thread = nullptr;
    std::shared_ptr<orlix::search::SearchReader> m_reader;
    // The hourglass while a listing runs; a page that goes meanwhile restores it.
    std::optional<WaitCursor> m_listingCursor;
};
