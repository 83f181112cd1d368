#pragma once
// TOptDlg: "Start Matlab" asks whether to start MATLAB as a local or a remote
// server, and which machine serves the remote one.

#include <QDialog>

class QLineEdit;
class QRadioButton;
class TMainform;

class TOptDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TOptDlg(TMainform *owner);

    QRadioButton *LocalServerBtn = nullptr;
    QRadioButton *RemoteServerBtn = nullptr;
    QLineEdit *RemoteServerEdit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OKBtnClick();

    TMainform *m_owner;
    bool m_shown = false;
};
