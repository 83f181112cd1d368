#include "shell/taboutform.h"

#include "common/widgets/captionfit.h"
#include "datafile/zq_ippi.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    // A title and no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(tr("About Orlix"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    auto *lines = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Orlix"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);
    Label3 = new QLabel(tr("Version %1.%2.%3.%4")
                            .arg(ORLIX_VERSION_MAJOR)
                            .arg(ORLIX_VERSION_MINOR)
                            .arg(ORLIX_VERSION_PATCH)
                            .arg(ORLIX_VERSION_TWEAK),
                        this);
    Label7 = new QLabel(tr("64-bit version"), this);
    Label8 = new QLabel(ippiLibraryVersionText(), this);
    for (QLabel *l : {title, Label3, Label7, Label8})
        lines->addWidget(l);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    ReserveCaptionWidth(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
