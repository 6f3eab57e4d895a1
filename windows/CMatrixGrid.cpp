#include "windows/CMatrixGrid.h"

#include "exchange/CMethodStore.h"
#include "exchange/CurrentFiles.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Prompt.h"
#include "windows/CDevicePage.h"

#include <array>
#include <vector>

namespace {

constexpr int kChannelCol = 1;
constexpr int kWeightCol = 2;
constexpr int kEnergyCol = 3;

} // namespace

CMatrixGrid::CMatrixGrid(QWidget* parent) : CGrid(parent)
{
    SetRowCount(kPeakRows + 1);
    SetColCount(4);
    SetColWidth(0, 40);
    for (int c = 1; c < 4; ++c)
        SetColWidth(c, 90);
    SetNFrozenRow(1);
    SetNFrozenCol(1);
    SetNFixRow(1);
    SetNFixCol(1);
    const char* headings[] = {"№", "Канал", "Вес", "Энергия"};
    for (int c = 0; c < 4; ++c)
        SetTextRC(0, c, QString::fromUtf8(headings[c]));
    m_matrix.SetName(SharedFileNames::kDoubleMatrix);
}

IoStatus CMatrixGrid::Load()
{
    // Read with a stamp: the server's calibration by spectrum writes this table too, and the operator's
    // copy is written only over the table it was read from.
    m_loadStatus = CMethodStore::TakeCurrentFile(m_matrix, m_stamp, m_loadFailure);
    // Nothing read (no file, or one not read): an empty table, not what was shown before.
    if (m_loadStatus != IoStatus::Ok) {
        m_matrix.SetSize(1, 1);
        m_matrix.Fill(0.0);
    }
    Fill();
    return m_loadStatus;
}

void CMatrixGrid::Fill()
{
    // A matrix of another shape is no peak table: nothing of it is shown.
    const int peaks = m_matrix.GetCols() == 4 ? std::min(m_matrix.GetRows(), kPeakRows) : 0;
    for (int k = 0; k < kPeakRows; ++k) {
        const int r = k + 1;
        // Column 0 is 1.0 for every stored peak; the zero row stands for an empty table.
        if (k < peaks && m_matrix(k, 0) != 0.0) {
            SetValueRC(r, 0, 0, r);
            SetTextRC(r, kChannelCol, FormatValue(m_matrix(k, kChannelCol), 0).text);
            SetTextRC(r, kWeightCol, FormatValue(m_matrix(k, kWeightCol), 3).text);
            SetTextRC(r, kEnergyCol, FormatValue(m_matrix(k, kEnergyCol), 3).text);
        } else {
            for (int c = 0; c < 4; ++c)
                SetTextRC(r, c, QString());
        }
    }
    update();
}

std::optional<QString> CMatrixGrid::Store()
{
    std::vector<std::array<double, 4>> peaks;
    const int shown = m_matrix.GetCols() == 4 ? m_matrix.GetRows() : 0;
    for (int r = 1; r <= kPeakRows; ++r) {
        if (GetTextRC(r, kChannelCol).trimmed().isEmpty())
            continue;
        // An untouched cell keeps the exact number behind its rounded text.
        auto number = [&](int col, int digits) -> std::optional<double> {
            const QString text = GetTextRC(r, col);
            if (r - 1 < shown && text == FormatValue(m_matrix(r - 1, col), digits).text)
                return m_matrix(r - 1, col);
            return CDevicePage::ParseNumber(text);
        };
        const std::optional<double> channel = number(kChannelCol, 0);
        if (!channel || *channel < 0.0 || *channel > CSpectrumItem::kChannels)
            return CDevicePage::BadFieldText(QStringLiteral("Канал, строка %1").arg(r));
        const std::optional<double> weight = number(kWeightCol, 3);
        if (!weight || *weight < 0.0)
            return CDevicePage::BadFieldText(QStringLiteral("Вес, строка %1").arg(r));
        const std::optional<double> energy = number(kEnergyCol, 3);
        if (!energy || *energy < 0.0)
            return CDevicePage::BadFieldText(QStringLiteral("Энергия, строка %1").arg(r));
        peaks.push_back({1.0, *channel, *weight, *energy});
    }
    // The matrix keeps at least one row: an empty table is one row of zeros, which no fit accepts.
    m_matrix.SetSize(std::max<int>(static_cast<int>(peaks.size()), 1), 4);
    m_matrix.Fill(0.0);
    for (std::size_t k = 0; k < peaks.size(); ++k)
        for (int c = 0; c < 4; ++c)
            m_matrix(static_cast<int>(k), c) = peaks[k][static_cast<std::size_t>(c)];
    return std::nullopt;
}

IoStatus CMatrixGrid::Apply()
{
    m_failure.clear();
    if (const std::optional<QString> refused = Store()) {
        Prompt::Error(refused->toStdString());
        return IoStatus::BadFormat;
    }
    if (!IsLoaded(m_loadStatus)) {
        m_failure = m_loadFailure;
        return m_loadStatus;
    }
    // Under the archive lock, as every change of a current file the server computes from, and only over
    // the table this grid read.
    const CurrentFiles::Written written = CurrentFiles::WriteOneIfUnchanged(m_matrix, m_stamp);
    if (!written.failure.empty()) {
        m_failure = written.failure;
        return IoStatus::IoError;
    }
    if (!written.changed.empty()) {
        Load();
        Prompt::Error("Таблица пиков изменена другой программой (" + written.changed
                      + ".sav). Таблица перечитана, ваши изменения не сохранены: внесите их снова.");
        return IoStatus::Busy;
    }
    m_stamp = written.stamp;
    return IoStatus::Ok;
}

void CMatrixGrid::OnCellChanged(int, int, QString&)
{
    if (const std::optional<QString> refused = Store())
        Prompt::Error(refused->toStdString());
    Fill();
}
