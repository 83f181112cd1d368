#pragma once
// TFileProperties: the properties of one open document: its comments, its
// acquisition settings by section (a tree of sections beside a grid of labels
// and values), one chosen property read and written by name (the custom
// tags), and its stimulation text. A written file is reported to the caller
// (the main window hands it to the search index when the program closes).

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class TJovFile;

class TFileProperties : public QDialog
{
    Q_OBJECT
public:
    // fileWritten: told of every file written (may be empty).
    explicit TFileProperties(std::function<void(const QString &)> fileWritten = {},
                             QWidget *parent = nullptr);

    struct Cell
    {
        QString text;
        bool label = false; // a label cell; otherwise a value cell
    };
    using Row = std::array<Cell, 2>;
    // The grid's row count for a tree node's text; -1 for a text that is no
    // section (the count is then left as it is).
    static int SectionRowCount(const QString &node);
    // The cells of a node's section for doc; rows that do not apply to its
    // scan mode or channels come as empty value cells.
    static std::vector<Row> SectionCells(const TJovFile &doc, const QString &node);
    // The 42 names "Property Name" offers, in order.
    static QStringList CustomPropertyNames();

    void InitPropDlg(TJovFile *fjovFile);
    void Button1Click(); // "Get Property Value"
    void Button2Click(); // "Set Property Value"
    void TreeView1Click();

    TJovFile *jovFile = nullptr;

    // ---- controls, by their design names ----
    QTabWidget *PageControl1 = nullptr;
    QTextEdit *RichEdit1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createStandardPage();
    QWidget *createCustomPage();
    void fillGrid();
    bool Orphaned();

    std::function<void(const QString &)> m_fileWritten;
};
