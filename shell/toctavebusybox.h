#pragma once
// TOctaveBusyBox: shown while a call to Octave has waited longer than half a
// second. It is application-modal, so nothing else starts meanwhile; its
// "Interrupt" button (or Escape) asks Octave to stop the command.

#include <QDialog>

class QPushButton;
namespace orlix::octave {
class OctaveLink;
}

class TOctaveBusyBox : public QDialog
{
    Q_OBJECT
public:
    TOctaveBusyBox(orlix::octave::OctaveLink *link, QWidget *parent);

    QPushButton *InterruptBtn = nullptr;

    // Shows the box while the link is busy, for as long as the link lives.
    static void follow(orlix::octave::OctaveLink *link, QWidget *parent);

protected:
    // Escape interrupts; the box stays until the call has ended.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void interrupt();
    orlix::octave::OctaveLink *m_link;
};
