#pragma once

#include "exchange/CElementItem.h"

#include <QString>

#include <vector>

// What the element table reads from the element list it is attached to (the analysis window's
// element grid): the list's symbols, to follow it with its selection, and its records, for its panel.
class CElementList {
public:
    virtual ~CElementList() = default;

    // Every symbol followed by ";".
    virtual QString GetElementSymbols() const = 0;
    virtual std::vector<CElementItem> ElementRecords() const = 0;
};
