#pragma once
// The cloud storage account: the service, the account name or key id, and
// the secret. The secret box is never filled with a stored secret: it shows
// "(stored)" as a placeholder, OK keeps the stored secret unless a new one was
// typed, and emptying both boxes forgets it. "Show" reveals only typed text.
// A secret typed is handed to the keeper when OK is pressed; when no keyring
// takes it, the dialog says that it lasts only until the program closes.

#include "common/widgets/elidedlabel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TCloudSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCloudSettingsDlg(QWidget *parent = nullptr);

    // Loads the fields, shows the dialog modally and, on OK, writes them
    // back; true on OK.
    bool Execute(const QString &userName, QString &serviceName, QString &accountName,
                 QString &accountID);

    // The two halves of Execute, for tests.
    void Load(const QString &userName, const QString &serviceName, const QString &accountName,
              const QString &accountID);
    void Apply(QString &serviceName, QString &accountName, QString &accountID) const;

    // Keeps a newly typed secret; false when it lasts only for the session.
    using TSecretKeeper = std::function<bool(const QString &secret)>;
    void SetSecretKeeper(TSecretKeeper keeper) { m_keepSecret = std::move(keeper); }

    void accept() override;

    ElidedLabel *Label3 = nullptr;
    QRadioButton *AmazonRadio = nullptr;
    QRadioButton *AzureRadio = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QCheckBox *ShowCheck = nullptr;

private:
    void updateLabels();
    void updateMasking();

    TSecretKeeper m_keepSecret;
};
