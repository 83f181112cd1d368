#include "shell/toctavebusybox.h"

#include "platform/octave/octavelink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using orlix::octave::OctaveLink;

TOctaveBusyBox::TOctaveBusyBox(OctaveLink *link, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_link(link)
{
    setObjectName(QStringLiteral("OctaveBusyBox"));
    setWindowTitle(tr("Matlab"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Octave is busy"), this), 0, Qt::AlignHCenter);
    InterruptBtn = new QPushButton(tr("Interrupt"), this);
    InterruptBtn->setDefault(true);
    connect(InterruptBtn, &QPushButton::clicked, this, &TOctaveBusyBox::interrupt);
    layout->addWidget(InterruptBtn, 0, Qt::AlignHCenter);
    // Wide enough for the caption.
    setFixedSize(qMax(sizeHint().width(), fontMetrics().horizontalAdvance(QLatin1Char('M')) * 26),
                 sizeHint().height());
}

void TOctaveBusyBox::follow(OctaveLink *link, QWidget *parent)
{
    auto box = std::make_shared<QPointer<TOctaveBusyBox>>();
    QObject::connect(link, &OctaveLink::busyChanged, link, [link, parent, box](bool busy) {
        if (busy) {
            // Over the window that waits (the console, an exporter), else the main window.
            if (!*box)
                *box = new TOctaveBusyBox(
                    link, QApplication::activeWindow() ? QApplication::activeWindow() : parent);
            (*box)->InterruptBtn->setEnabled(true);
            (*box)->show();
            (*box)->raise();
        } else if (*box) {
            (*box)->hide();
            (*box)->deleteLater();
        }
    });
    QObject::connect(link, &QObject::destroyed, [box] {
        if (*box)
            delete box->data();
    });
}

void TOctaveBusyBox::interrupt()
{
    InterruptBtn->setEnabled(false);
    m_link->interrupt();
}

void TOctaveBusyBox::reject()
{
    if (InterruptBtn->isEnabled())
        interrupt();
}

void TOctaveBusyBox::closeEvent(QCloseEvent *event)
{
    reject();
    event->ignore();
}
