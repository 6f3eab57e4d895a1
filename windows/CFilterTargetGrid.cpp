#include "windows/CFilterTargetGrid.h"

#include "exchange/SharedFileNames.h"
#include "platform/Prompt.h"
#include "windows/CDevicePage.h"

CFilterTargetGrid::CFilterTargetGrid(QWidget* parent) : CGrid(parent)
{
    SetRowCount(kMaxFilters + 1);
    SetColCount(3);
    SetColWidth(0, 30);
    SetColWidth(1, 150);
    SetColWidth(2, 150);
    SetNFrozenRow(1);
    SetNFrozenCol(1);
    SetNFixRow(1);
    SetNFixCol(1);
    SetTextRC(0, 0, QStringLiteral("№"));
    SetTextRC(0, 1, QStringLiteral("Элемент"));
    SetTextRC(0, 2, QStringLiteral("Толщина, мм"));
    m_filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
}

IoStatus CFilterTargetGrid::Initialize()
{
    const IoStatus status = m_filters.Load();
    if (m_filters.GetSize() == 0)
        m_filters.SetSize(1);
    m_nCount = std::min(m_filters.GetSize(), kMaxFilters);
    Fill();
    return status;
}

void CFilterTargetGrid::SetCount(int n)
{
    m_nCount = std::clamp(n, 0, kMaxFilters);
    m_filters.SetSize(m_nCount);
    Fill();
}

void CFilterTargetGrid::Fill()
{
    for (int r = 1; r <= kMaxFilters; ++r) {
        if (r <= m_nCount) {
            const CFiltersAndTargetsItem& item = std::as_const(m_filters)[r - 1];
            SetValueRC(r, 0, 0, r);
            SetTextRC(r, 1, QString::fromStdString(item.GetMaterial()));
            // Kept as text, not as a grid number: the grid would read a mistyped number as 0.
            SetTextRC(r, 2, FormatValue(item.m_dThickness, 3).text);
        } else {
            for (int c = 0; c < 3; ++c)
                SetTextRC(r, c, QString());
        }
    }
    update();
}

std::optional<QString> CFilterTargetGrid::Store()
{
    std::vector<CFiltersAndTargetsItem> rows(static_cast<std::size_t>(m_nCount));
    for (int r = 1; r <= m_nCount; ++r) {
        CFiltersAndTargetsItem& item = rows[static_cast<std::size_t>(r - 1)];
        item = std::as_const(m_filters)[r - 1];
        const QString material = GetTextRC(r, 1).trimmed();
        // A mistyped material would be stored as hydrogen: refused. An empty one is the "no filter" entry.
        std::string symbol;
        if (!material.isEmpty()) {
            const std::optional<std::string> element = CDevicePage::ElementSymbol(material);
            if (!element)
                return CDevicePage::BadFieldText(QStringLiteral("Элемент, строка %1").arg(r));
            symbol = *element;
        }
        // The cell shows three digits: an untouched cell keeps the exact stored thickness.
        const QString typed = GetTextRC(r, 2);
        const std::optional<double> thickness = typed == FormatValue(item.m_dThickness, 3).text
            ? std::optional<double>(item.m_dThickness)
            : CDevicePage::ParseNumber(typed);
        if (!thickness || *thickness < 0.0)
            return CDevicePage::BadFieldText(QStringLiteral("Толщина, мм, строка %1").arg(r));
        item.m_nKind = 0;
        item.m_nNumber = r - 1;
        item.SetMaterial(symbol);
        item.m_dThickness = *thickness;
    }
    m_filters.SetSize(m_nCount);
    for (int i = 0; i < m_nCount; ++i)
        m_filters[i] = rows[static_cast<std::size_t>(i)];
    return std::nullopt;
}

void CFilterTargetGrid::OnCellChanged(int, int, QString&)
{
    if (const std::optional<QString> refused = Store())
        Prompt::Error(refused->toStdString());
    Fill();
}
