#pragma once
// "Rename Script Buttons": the ten script buttons' names, edited one at a
// time; the script window takes them back after OK.

#include <QDialog>

#include <array>

class QLineEdit;
class QListWidget;
class QPushButton;

class TRenameBtnFrm : public QDialog
{
    Q_OBJECT
public:
    // names: index 1 to 10.
    explicit TRenameBtnFrm(const std::array<QString, 11> &names, QWidget *parent = nullptr);

    // The names of the list, each cut to 31 characters (index 1 to 10).
    std::array<QString, 11> Names() const;

    QListWidget *ListBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *RenameBtn = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

private:
    void ListBox1Click();
    void RenameBtnClick();
};
