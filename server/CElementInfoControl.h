#pragma once

#include "physics/CElement.h"

#include <QObject>
#include <QString>

// Automation object "tqMath.ElementInfoControl": holds one element (hydrogen until the first
// SetElement) and answers its symbol and line energies.
class CElementInfoControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.tqMath.CElementInfoControl")
public:
    CElementInfoControl();

public slots:
    bool SetElement(const QString& symbol);
    QString GetElement();
    // keV; 0 for a line number outside 0..17.
    double GetLineEnergy(short nLine);

private:
    CElement m_element;
};
