/*
 * Builds the search page's widgets, turns either the simple form or the typed WHERE text into a
 * SearchQuery through the index's translator, and lists the matching files. startListing opens a
 * separate SearchReader on the index file and runs it on a QThread; the worker posts rows in
 * batches, and then the end of the listing, back to the page through queued calls guarded by a
 * QPointer. While a listing runs both Search buttons are disabled, and listingEnded enables them
 * again through SetIndexer. The indexing label follows the indexer's walkStarted and walkFinished
 * signals.
 */
#include "shell/tsearchpage.h"

#include "common/widgets/columnfit.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/promptservice.h"
#include "platform/search/searchreader.h"
#include "shell/tsearchindexer.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace orlix::search;

namespace {

// The 30 condition properties, in the order of both list widgets' rows; a row number indexes this
// array, and CanonicalName turns the untranslated text into the property's name.
const char *const kItems[] = {
    "Age",    "Animal ID", "Animal Type", "Anesthetics", "Comments", "Created By", "Created On",
    "Experiment", "Fluorophore", "Subject", "Tag 1", "Tag 2", "Tag 3", "Tag 4", "Tag 5", "Tag 6",
    "Tag 7", "Tag 8", "Tag 9", "Tag 10", "Tag 11", "Tag 12", "Tag 13", "Tag 14", "Tag 15",
    "Tag 16", "Tag 17", "Tag 18", "Tag 19", "Tag 20"};

// Rows travel from the worker to the list in batches of this size.
constexpr int kBatch = 64;

} // namespace

// Empty by default, so the worker skips it; when set, it is called on the worker thread, not on
// the page's thread.
std::function<void(int)> TSearchPage::rowHook;

TSearchPage::TSearchPage(TSearchIndexer *indexer, std::function<void(const QString &)> openFile,
                         QWidget *parent)
    : QWidget(parent), m_indexer(indexer), m_openFile(std::move(openFile))
{
    setObjectName(QStringLiteral("Search"));
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    createSimpleGroup();
    createSqlGroup();
    groups->addWidget(SimpleGroup, 3);
    groups->addWidget(SqlGroup, 2);
    layout->addLayout(groups);

    auto *bar = new QHBoxLayout;
    TeButton2 = new QPushButton(tr("Clear Search List"), this);
    TeButton4 = new QPushButton(tr("Stop Display"), this);
    TeLabel1 = new QLabel(tr("0 File Found"), this);
    IndexingLabel = new ElidedLabel(tr("Updating the search index..."), this);
    IndexingLabel->setObjectName(QStringLiteral("IndexingLabel"));
    // A long reason wraps rather than widen the window.
    IndexingLabel->setWordWrap(true);
    // Hidden until showIndexing finds a walk running or an index that is unavailable.
    IndexingLabel->hide();
    HintLabel = new QLabel(tr("Double-click on file name to open file"), this);
    TeButton2->setObjectName(QStringLiteral("TeButton2"));
    TeButton4->setObjectName(QStringLiteral("TeButton4"));
    TeLabel1->setObjectName(QStringLiteral("TeLabel1"));
    bar->addWidget(TeButton2);
    bar->addWidget(TeButton4);
    bar->addWidget(TeLabel1);
    bar->addSpacing(12);
    bar->addWidget(IndexingLabel, 1);
    bar->addWidget(HintLabel);
    layout->addLayout(bar);

    ListBox3 = new QTreeWidget(this);
    ListBox3->setObjectName(QStringLiteral("ListBox3"));
    ListBox3->setRootIsDecorated(false);
    ListBox3->setUniformRowHeights(true);
    ListBox3->setHeaderLabels({tr("Full File Name"), tr("Created On")});
    ListBox3->header()->resizeSection(0, 630);
    ListBox3->header()->resizeSection(1, 150);
    // The dates whole, the names in the rest of the list.
    ColumnFit::Install(ListBox3, 0);
    layout->addWidget(ListBox3, 1);

    connect(TeButton2, &QPushButton::clicked, this, &TSearchPage::ClearSearchListClick);
    connect(TeButton4, &QPushButton::clicked, this, &TSearchPage::StopDisplayClick);
    // Needs TeButton1 and TeButton3, which the two group builders above create, so it must come
    // after them; it also hooks the indexer's walk signals and sets the label.
    SetIndexer(m_indexer);
    // The first column holds the full path, which goes to the open callback as it stands.
    connect(ListBox3, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && m_openFile)
            m_openFile(item->text(0));
    });
}

// m_thread is set only while a listing runs; rows or an end call still queued find the page's
// QPointer empty and do nothing.
TSearchPage::~TSearchPage()
{
    // The listing stops at its next row and its thread goes once it has
    // ended; it holds nothing of the page's.
    if (m_thread)
        m_reader->interrupt();
}

void TSearchPage::SetIndexer(TSearchIndexer *indexer)
{
    // Connections are made only for a new indexer, so calling SetIndexer again, as listingEnded
    // does, never connects twice; a null indexer keeps the old connections but leaves m_indexer
    // null.
    if (indexer && indexer != m_watchedIndexer) {
        if (m_watchedIndexer)
            disconnect(m_watchedIndexer, nullptr, this, nullptr);
        m_watchedIndexer = indexer;
        connect(indexer, &TSearchIndexer::walkStarted, this, &TSearchPage::showIndexing);
        connect(indexer, &TSearchIndexer::walkFinished, this, &TSearchPage::showIndexing);
    }
    m_indexer = indexer;
    showIndexing();
    // Ready needs an indexer with an open index and no running listing; during a listing both
    // Search buttons stay off even though the index is open.
    const bool ready = m_indexer && m_indexer->Index().isOpen() && !IsListing();
    TeButton1->setEnabled(ready);
    TeButton3->setEnabled(ready);
}

void TSearchPage::createSimpleGroup()
{
    SimpleGroup = new QGroupBox(tr(" Simple Boolean Search "), this);
    auto *grid = new QHBoxLayout(SimpleGroup);
    // Takes the member pointers by reference, so each call fills one side's NOT box, property list
    // and text field; the suffix tells the two NOT boxes' object names apart.
    const auto condition = [&](QCheckBox *&notBox, QListWidget *&list, QLineEdit *&edit,
                               const char *suffix) {
        auto *column = new QVBoxLayout;
        notBox = new QCheckBox(tr("NOT"), SimpleGroup);
        list = new QListWidget(SimpleGroup);
        // tr changes only the shown text; ConditionItems keeps the untranslated names for the
        // query.
        for (const char *item : kItems)
            list->addItem(tr(item));
        list->setMinimumHeight(90);
        auto *equals = new QLabel(tr("equals"), SimpleGroup);
        edit = new QLineEdit(SimpleGroup);
        notBox->setObjectName(QStringLiteral("tefxCheckBox") + QLatin1String(suffix));
        column->addWidget(notBox);
        column->addWidget(list, 1);
        column->addWidget(equals);
        column->addWidget(edit);
        grid->addLayout(column, 1);
    };
    condition(tefxCheckBox1, TeSListBox1, TeSEdit1, "1");
    auto *radios = new QVBoxLayout;
    tefxRadioButton1 = new QRadioButton(SimpleGroup);
    tefxRadioButton2 = new QRadioButton(tr("AND"), SimpleGroup);
    tefxRadioButton3 = new QRadioButton(tr("OR"), SimpleGroup);
    // The unlabeled first radio button means a single condition; updateRightCondition disables the
    // right column while it is checked.
    tefxRadioButton1->setChecked(true);
    radios->addStretch();
    for (QRadioButton *r : {tefxRadioButton1, tefxRadioButton2, tefxRadioButton3}) {
        radios->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TSearchPage::updateRightCondition);
    }
    radios->addStretch();
    TeButton3 = new QPushButton(tr("Search"), SimpleGroup);
    TeButton3->setObjectName(QStringLiteral("TeButton3"));
    radios->addWidget(TeButton3);
    grid->addLayout(radios);
    condition(tefxCheckBox2, TeSListBox3, TeSEdit2, "2");
    TeSListBox1->setObjectName(QStringLiteral("TeSListBox1"));
    TeSListBox3->setObjectName(QStringLiteral("TeSListBox3"));
    connect(TeButton3, &QPushButton::clicked, this, &TSearchPage::SimpleSearchClick);
    // Runs after the right column exists, since it touches that column's three widgets.
    updateRightCondition();
}

void TSearchPage::createSqlGroup()
{
    SqlGroup = new QGroupBox(tr(" SQL Query "), this);
    auto *column = new QVBoxLayout(SqlGroup);
    // SELECT and FROM are shown as fixed labels; only the memo's text, a WHERE clause, goes to the
    // translator's parse.
    TeLabel3 = new QLabel(QStringLiteral("SELECT System.ItemPathDisplay, Tavrin.Orlix.CreatedOn"),
                          SqlGroup);
    FromLabel = new QLabel(QStringLiteral("FROM SYSTEMINDEX"), SqlGroup);
    TeMemo1 = new QPlainTextEdit(SqlGroup);
    TeMemo1->setObjectName(QStringLiteral("TeMemo1"));
    TeMemo1->setPlainText(QStringLiteral("WHERE System.FileExtension = '.qyf'"));
    TeButton1 = new QPushButton(tr("Search"), SqlGroup);
    TeButton1->setObjectName(QStringLiteral("TeButton1"));
    column->addWidget(TeLabel3);
    column->addWidget(FromLabel);
    column->addWidget(TeMemo1, 1);
    column->addWidget(TeButton1, 0, Qt::AlignRight);
    connect(TeButton1, &QPushButton::clicked, this, &TSearchPage::SqlSearchClick);
}

QStringList TSearchPage::ConditionItems()
{
    QStringList items;
    for (const char *item : kItems)
        items << QLatin1String(item);
    return items;
}

// Drops the spaces and adds the prefix: "Animal ID" becomes "Tavrin.Orlix.AnimalID", and "Tag 10"
// becomes "Tavrin.Orlix.Tag10".
QString TSearchPage::CanonicalName(const QString &item)
{
    QString key = item;
    key.remove(u' ');
    return QStringLiteral("Tavrin.Orlix.") + key;
}

void TSearchPage::updateRightCondition()
{
    // Checking either AND or OR enables the second condition.
    const bool two = !tefxRadioButton1->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{tefxCheckBox2, TeSListBox3, TeSEdit2})
        w->setEnabled(two);
}

void TSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing asks for a walk; StartWalk returns at once if one already runs or the index is
    // not open.
    if (m_indexer)
        m_indexer->StartWalk();
}

void TSearchPage::ShowIndexUnavailable(const QString &reason)
{
    m_unavailable = reason;
    showIndexing();
}

void TSearchPage::showIndexing()
{
    const bool walking = m_indexer && m_indexer->IsWalking();
    // The reason counts only while the index is closed, so once an index is open the label falls
    // back to the updating text and shows only during walks.
    const bool unavailable =
        !m_unavailable.isEmpty() && !(m_indexer && m_indexer->Index().isOpen());
    IndexingLabel->setText(unavailable ? m_unavailable : tr("Updating the search index..."));
    IndexingLabel->setVisible(walking || unavailable);
}

void TSearchPage::showCount()
{
    const int n = ListBox3->topLevelItemCount();
    // Singular unless there is more than one: 0 gives "0 file found", 1 gives "1 file found", and
    // 2 gives "2 files found".
    TeLabel1->setText(QString::number(n) + (n > 1 ? tr(" files found") : tr(" file found")));
}

void TSearchPage::queryRefused(const QString &reason)
{
    // The list was just emptied, so the count reads 0 before the message appears.
    showCount();
    queryFailed(reason);
}

void TSearchPage::queryFailed(const QString &reason)
{
    PromptService::messageDlg(tr("Query failed.") + (reason.isEmpty() ? QString() : u'\n' + reason),
                              mtError, {mbOK}, this);
}

void TSearchPage::SimpleSearchClick()
{
    // Ignored while a listing runs or when there is no indexer.
    if (IsListing() || !m_indexer)
        return;
    ClearSearchListClick();
    const SearchQueryTranslator translator = m_indexer->Index().translator(TSearchIndexer::CreatedOnName());
    const auto conditionOf = [&](QListWidget *list, QLineEdit *edit, QCheckBox *notBox) {
        // The list's current row indexes ConditionItems, whose name the translator turns into a
        // column; every condition is a text equality with the edit's text.
        const int column = translator.columnOf(CanonicalName(ConditionItems().value(list->currentRow())));
        auto c = SearchCondition::leaf(SearchCondition::TextEquals, column, {}, edit->text());
        if (notBox->isChecked())
            c = SearchCondition::node(SearchCondition::Not, std::move(c));
        return c;
    };
    // A side counts only when its current row is also selected; the right side also needs AND or
    // OR checked.
    const bool left = TeSListBox1->currentRow() >= 0 && !TeSListBox1->selectedItems().isEmpty();
    const bool right = !tefxRadioButton1->isChecked() && TeSListBox3->currentRow() >= 0 &&
                       !TeSListBox3->selectedItems().isEmpty();
    // A second condition needs a first one to combine with.
    if (right && !left) {
        queryRefused(tr("Choose the first condition's property in the left list."));
        return;
    }
    SearchQuery query;
    // With neither side chosen, query.where keeps SearchQuery's default.
    if (left)
        query.where = conditionOf(TeSListBox1, TeSEdit1, tefxCheckBox1);
    // The left condition becomes the first operand; OR is used whenever AND is not checked.
    if (right)
        query.where = SearchCondition::node(tefxRadioButton2->isChecked() ? SearchCondition::And
                                                                          : SearchCondition::Or,
                                            std::move(query.where),
                                            conditionOf(TeSListBox3, TeSEdit2, tefxCheckBox2));
    startListing(query);
}

void TSearchPage::SqlSearchClick()
{
    if (IsListing() || !m_indexer)
        return;
    ClearSearchListClick();
    const QString text = TeMemo1->toPlainText();
    // Empty text runs no query; the emptied list just shows its count.
    if (text.isEmpty()) {
        showCount();
        return;
    }
    const SearchQueryTranslator translator = m_indexer->Index().translator(TSearchIndexer::CreatedOnName());
    SearchQuery query;
    QString error;
    // Text that does not parse is refused before any reader is opened.
    if (!translator.parse(text, query, error)) {
        queryRefused(error);
        return;
    }
    startListing(query);
}

void TSearchPage::ClearSearchListClick()
{
    // Both the tree and the parallel date list are emptied, which keeps them item for item.
    createdOnStringList.clear();
    ListBox3->clear();
}

void TSearchPage::StopDisplayClick()
{
    // Only sets the reader's interrupt; rows already listed stay, and batches that arrive later
    // are dropped by appendRows.
    if (m_reader)
        m_reader->interrupt();
}

void TSearchPage::startListing(const SearchQuery &query)
{
    // Translated on the page's thread; the worker gets the statement by value.
    const SqlStatement statement =
        m_indexer->Index().translator(TSearchIndexer::CreatedOnName()).toSql(query);
    // A reader of its own for this listing, opened on the index file before the thread starts, so
    // an open failure is reported at once.
    auto reader = std::make_shared<SearchReader>();
    QString error;
    if (!reader->open(m_indexer->IndexFile(), error)) {
        queryRefused(error);
        return;
    }
    ClearSearchListClick();
    m_reader = reader;
    // Two listings at once would mix their rows.
    TeButton1->setEnabled(false);
    TeButton3->setEnabled(false);
    // The wait cursor lasts until listingEnded resets it, or until the page goes.
    m_listingCursor.emplace();
    QPointer<TSearchPage> self(this);
    // The lambda holds the reader and the statement itself and reaches the page only through the
    // QPointer, so the worker may outlive the page.
    m_thread = QThread::create([self, reader, statement] {
        QStringList paths, dates;
        QString error;
        int read = 0;
        // Posts the gathered batch to the page's thread with copies of both lists, then starts a
        // new batch; for example, 150 rows arrive as 64, 64 and 22.
        const auto flush = [&] {
            if (paths.isEmpty())
                return;
            QMetaObject::invokeMethod(
                self, [self, paths, dates] { if (self) self->appendRows(paths, dates); },
                Qt::QueuedConnection);
            paths.clear();
            dates.clear();
        };
        const SearchReader::Outcome outcome = reader->run(
            statement,
            [&](const QString &path, const QString &date) {
                paths << path;
                dates << date;
                if (paths.size() >= kBatch)
                    flush();
                if (rowHook)
                    rowHook(++read);
            },
            error);
        flush();
        // A stopped or completed listing reports no error; only a failed run keeps it.
        if (outcome != SearchReader::Outcome::Failed)
            error.clear();
        // Posted from the same thread after every batch, so the page gets all its rows before the
        // end.
        QMetaObject::invokeMethod(
            self, [self, error] { if (self) self->listingEnded(error); }, Qt::QueuedConnection);
    });
    // Its last act hands the end of the listing to the page; the thread
    // object goes once the thread has ended.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

// createdOn runs parallel to paths; the tree and createdOnStringList grow by the same rows.
void TSearchPage::appendRows(const QStringList &paths, const QStringList &createdOn)
{
    // Rows that arrive after "Stop Display" are not shown.
    if (!m_reader || m_reader->interrupted())
        return;
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < paths.size(); ++i)
        items << new QTreeWidgetItem(QStringList{paths[i], createdOn[i]});
    ListBox3->addTopLevelItems(items);
    createdOnStringList += createdOn;
}

void TSearchPage::listingEnded(const QString &error)
{
    // Cleared before SetIndexer, so IsListing is false and the Search buttons come back; the
    // QThread object itself is deleted once it finishes.
    m_thread = nullptr;
    m_reader.reset();
    m_listingCursor.reset();
    showCount();
    QApplication::beep();
    SetIndexer(m_indexer);
    // Only a failed run brings an error; a stopped listing ends with the beep alone.
    if (!error.isEmpty())
        queryFailed(error);
    emit listingFinished();
}
