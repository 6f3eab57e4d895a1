#pragma once

#include <QObject>
#include <QPointer>

class CTqMathDlg;

// The automation object "TqMath.Application": no methods, no properties; a client holding it keeps
// the running server linked to its main dialog. The link is weak, so a proxy released after the
// dialog has gone never reaches it.
class CTqMathDlgAutoProxy : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.tqMath.Application")
public:
    explicit CTqMathDlgAutoProxy(CTqMathDlg* pDialog);
    ~CTqMathDlgAutoProxy() override;

    CTqMathDlg* Dialog() const;

private:
    QPointer<CTqMathDlg> m_pDialog;
};
