#pragma once

#include <QStringList>

// What the graph asks of its owner (the regression graphic view) to describe the calibration
// standards under the mouse: the points of series 1 of the graphic shown are the standards, in
// the owner's order.
class CGraphicOwner {
public:
    struct StandardValues {
        double intensity = 0.0;
        double tableConc = 0.0;
        double calcConc = 0.0;
        double deviation = 0.0;
    };

    virtual ~CGraphicOwner() = default;
    // 0: intensity against table concentration, 1: calculated against table concentration,
    // 2: table concentration against deviation.
    virtual int GraphLabelMode() const = 0;
    virtual int GraphElementIndex() const = 0;
    virtual QStringList GraphElementNames() const = 0;
    virtual QStringList GraphStandardNames() const = 0;
    virtual StandardValues GraphStandardValues(int element, int standard) const = 0;
};
