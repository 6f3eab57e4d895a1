#pragma once

#include <QObject>
#include <QString>

// One shell per data folder. The running copy owns the session-bus name org.tellarix.Tellarix (with
// the data-folder suffix rule of the calculation server's name) and answers Raise; a later copy asks
// it to come forward and ends before it starts any companion program.
class CShellInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.Shell")
public:
    enum class Claim { Owned, Taken, NoBus };

    explicit CShellInstance(QObject* parent = nullptr);

    // "org.tellarix.Tellarix" for the default data folder, "org.tellarix.Tellarix.f<8 hex>" for another.
    static QString ServiceName();
    static QString ObjectPath() { return QStringLiteral("/org/tellarix/Shell"); }

    Claim ClaimName();
    // Asks the copy that owns the name to bring its main window forward; false when it did not answer.
    static bool RaiseRunning();

public slots:
    Q_SCRIPTABLE void Raise();

signals:
    void raiseRequested();
};
