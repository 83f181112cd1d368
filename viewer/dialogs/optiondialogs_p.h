#pragma once
// What the viewer's option dialogs share: their font, a spin edit with a
// range, the OK/Cancel row, the client size they are designed for, and the
// program-long instance behind each dialog's global accessor.

#include "common/widgets/captionfit.h"
#include "common/widgets/windowplacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace OptionDialogs {

inline void SetDialogFont(QWidget *w)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    w->setFont(f);
}

inline QSpinBox *SpinEdit(QWidget *parent, int minimum, int maximum, int value)
{
    auto *s = new QSpinBox(parent);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// "&OK" and "&Cancel", right-aligned.
inline QHBoxLayout *OKCancelRow(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QDialog::tr("&OK"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QDialog::tr("&Cancel"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The designed client size, or more when the desktop's font or the title
// bar's caption needs it; the dialog is centred on the screen below the main
// window at each show.
inline void FitClient(QDialog *dialog, int width, int height)
{
    const QSize hint = dialog->sizeHint();
    ResizeForCaption(dialog, std::max(width, hint.width()), std::max(height, hint.height()));
    KeepCentredInPlacementArea(dialog, dialog->size());
}

// One dialog of type T for the program's run, deleted when the application goes.
template <typename T> T *Kept()
{
    static QPointer<T> dialog;
    if (!dialog) {
        dialog = new T;
        qAddPostRoutine([] { delete dialog.data(); });
    }
    return dialog.data();
}

} // namespace OptionDialogs
