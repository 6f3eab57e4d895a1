#pragma once

#include "controls/ColorRef.h"

#include <QListWidget>

#include <array>

// The list of the six colour kinds of the spectrum display: item i shows kind i with a swatch of its
// colour at the right; the current item is framed in blue.
class CColorListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int ColorCount = 6;

    explicit CColorListBox(QWidget* parent = nullptr);

    ColorRef GetColor(int index) const;
    // Indices outside 0..5 are ignored.
    void SetColor(int index, ColorRef colour);

private:
    std::array<ColorRef, ColorCount> m_colors{};
};
