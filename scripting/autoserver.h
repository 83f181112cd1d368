#pragma once
// The automation server of the program: the class objects of Application
// (single use) and QELFile (multiple use) registered with the runtime and
// served on the session bus under their ProgIDs. QELFrame is internal and
// never served. An automation start ends once the last outside reference is
// released; the activation files that let the bus start the program are
// written and removed by the registration switches.

#include <QObject>
#include <QString>

#include <memory>

class TAutomationServer : public QObject
{
    Q_OBJECT
public:
    TAutomationServer(QObject *parent = nullptr);
    ~TAutomationServer() override;

    // Registers the class objects and claims the bus names. The Application
    // name may be taken by another process (its single use is spent): that
    // is no error while the QELFile name could be claimed, or the other way round.
    bool Start(QString *error = nullptr);
    // While held (the login), calls wait.
    void SetHeld(bool held);
    // References outside clients hold now.
    int OutsideReferences() const;

    // The activation files and the class registry's entries (classes with
    // the local server's path, the type library): perUser writes to $XDG_DATA_HOME/dbus-1/services,
    // otherwise to the first folder of $XDG_DATA_DIRS. Returns the exit code;
    // failures are described on err.
    static int Register(bool perUser, const QString &program, QString *error);
    static int Unregister(bool perUser, QString *error);
    static QString ServicesFolder(bool perUser);
    // This program's file, which holds the type library and serves the classes.
    static QString ProgramFile();

signals:
    // The last reference any outside client held was released.
    void LastClientGone();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
