#include "windows/CCollimatorGrid.h"

#include "platform/Prompt.h"
#include "windows/CDevicePage.h"

#include <array>

namespace {

// The cell shows the value rounded to a few digits: while its text is untouched the exact value stays,
// so that every OK does not round the table the server computed.
std::optional<double> CellNumber(const QString& text, double shown, int digits)
{
    if (text == CGrid::FormatValue(shown, digits).text)
        return shown;
    return CDevicePage::ParseNumber(text);
}

} // namespace

CCollimatorGrid::CCollimatorGrid(QWidget* parent) : CGrid(parent)
{
    SetRowCount(CCollimatorItem::kTablePoints + 1);
    SetColCount(3);
    SetColWidth(0, 30);
    SetColWidth(1, 140);
    SetColWidth(2, 140);
    SetNFrozenRow(1);
    SetNFrozenCol(1);
    SetNFixRow(1);
    SetNFixCol(1);
    SetTextRC(0, 0, QStringLiteral("№"));
    SetTextRC(0, 1, QStringLiteral("Энергия"));
    SetTextRC(0, 2, QStringLiteral("Трансмиссия"));
}

void CCollimatorGrid::SwitchTo(int i)
{
    // A refused cell was reported and put back when it was typed: what Store finds is good.
    Store();
    m_nShown = i;
    Fill();
}

void CCollimatorGrid::Fill()
{
    if (!m_pCollimators)
        return;
    const CCollimatorItem& item = std::as_const(*m_pCollimators)[m_nShown];
    for (int r = 1; r <= CCollimatorItem::kTablePoints; ++r) {
        SetValueRC(r, 0, 0, r);
        // Texts, not grid numbers: the grid would read a mistyped number as 0.
        SetTextRC(r, 1, FormatValue(item.m_dEnergy[r - 1], 3).text);
        SetTextRC(r, 2, FormatValue(item.m_dTransmission[r - 1], 4).text);
    }
    update();
}

std::optional<QString> CCollimatorGrid::Store()
{
    if (!m_pCollimators || m_nShown >= m_pCollimators->GetSize())
        return std::nullopt;
    const CCollimatorItem& shown = std::as_const(*m_pCollimators)[m_nShown];
    std::array<double, CCollimatorItem::kTablePoints> energy{};
    std::array<double, CCollimatorItem::kTablePoints> transmission{};
    for (int r = 1; r <= CCollimatorItem::kTablePoints; ++r) {
        const std::optional<double> e = CellNumber(GetTextRC(r, 1), shown.m_dEnergy[r - 1], 3);
        if (!e || *e < 0.0)
            return CDevicePage::BadFieldText(QStringLiteral("Энергия, строка %1").arg(r));
        const std::optional<double> t = CellNumber(GetTextRC(r, 2), shown.m_dTransmission[r - 1], 4);
        if (!t || *t < 0.0)
            return CDevicePage::BadFieldText(QStringLiteral("Трансмиссия, строка %1").arg(r));
        energy[static_cast<std::size_t>(r - 1)] = *e;
        transmission[static_cast<std::size_t>(r - 1)] = *t;
    }
    CCollimatorItem& item = (*m_pCollimators)[m_nShown];
    for (int k = 0; k < CCollimatorItem::kTablePoints; ++k) {
        item.m_dEnergy[k] = energy[static_cast<std::size_t>(k)];
        item.m_dTransmission[k] = transmission[static_cast<std::size_t>(k)];
    }
    return std::nullopt;
}

void CCollimatorGrid::OnCellChanged(int, int, QString&)
{
    if (const std::optional<QString> refused = Store())
        Prompt::Error(refused->toStdString());
    Fill();
}
