#include "shell/CTextFileCommands.h"

#include "exchange/CPostOffice.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "shell/CElementResults.h"
#include "shell/CRussianFileModel.h"
#include "shell/CShellPrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

// 10000 modes of 2048 channel lines fit well below this.
constexpr std::int64_t kMaxSpectrumFileBytes = std::int64_t(1) << 30;

CTextFileCommands::SaveChooser& SaveHook()
{
    static CTextFileCommands::SaveChooser hook;
    return hook;
}

CTextFileCommands::OpenChooser& OpenHook()
{
    static CTextFileCommands::OpenChooser hook;
    return hook;
}

const QStringList& ImportFilters()
{
    static const QStringList filters{QStringLiteral("Спектры (*.txt)"), QStringLiteral("Спектры (*.spc)"),
                                     QStringLiteral("Результаты (*.txt)"), QStringLiteral("Методы (*.mtd)"),
                                     QStringLiteral("Параметры прибора (*.prm)")};
    return filters;
}

std::filesystem::path ToPath(const QString& file)
{
    return std::filesystem::path(file.toStdU16String());
}

QString FromPath(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

std::string LineMessage(const CTextExport::Failure& failure)
{
    if (failure.nLine <= 0)
        return failure.strText;
    return "Строка " + std::to_string(failure.nLine) + ": " + failure.strText;
}

CFileArray<CSpectrumItem> CurrentSpectra(IoStatus& status)
{
    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
    status = spectra.Load();
    return spectra;
}

}  // namespace

void CTextFileCommands::SetChoosers(SaveChooser save, OpenChooser open)
{
    SaveHook() = std::move(save);
    OpenHook() = std::move(open);
}

std::string CTextFileCommands::CurrentTitle()
{
    IoStatus status = IoStatus::Ok;
    const CFileArray<CSpectrumItem> spectra = CurrentSpectra(status);
    return IsLoaded(status) ? spectra.GetTitle() : std::string();
}

bool CTextFileCommands::ExportSpectra(const std::filesystem::path& path, std::string& error)
{
    IoStatus status = IoStatus::Ok;
    const CFileArray<CSpectrumItem> spectra = CurrentSpectra(status);
    if (!IsLoaded(status)) {
        error = "Спектры не экспортированы: " + FileFailure::Of(spectra, status) + ".";
        return false;
    }
    return CTextExport::WriteFile(path, CTextExport::FormatSpectra(spectra), error);
}

std::optional<CTextExport::Failure> CTextFileCommands::ImportSpectra(const std::filesystem::path& path)
{
    CTextExport::Failure failure;
    const auto bytes = CTextExport::ReadFile(path, kMaxSpectrumFileBytes, failure);
    if (!bytes)
        return failure;
    IoStatus status = IoStatus::Ok;
    CFileArray<CSpectrumItem> spectra = CurrentSpectra(status);
    if (!IsLoaded(status))
        return CTextExport::Failure{0, "Спектры не импортированы: " + FileFailure::Of(spectra, status) + "."};
    if (auto refused = CTextExport::ParseSpectra(*bytes, spectra))
        return refused;
    // The stored title is 31 CP1251 bytes; SetTitle keeps what fits.
    spectra.SetTitle(Cp1251::FromUtf8(FromPath(path.stem()).toStdString()));
    // The results shown belong to the spectrum the imported one replaces.
    if (const std::string failure = CElementResults::ClearCurrent(); !failure.empty())
        return CTextExport::Failure{0, "Спектры не импортированы: концентрации прежнего спектра не стерты. " + failure + "."};
    if (const IoStatus saved = spectra.Save(); saved != IoStatus::Ok)
        return CTextExport::Failure{0, "Спектры не импортированы: " + FileFailure::Of(spectra, saved) + "."};
    CPostOffice().PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 15);
    return std::nullopt;
}

void CTextFileCommands::RunExport(QWidget* parent)
{
    // A sample name may hold a slash ("Fe/Ni 2"): in a file name it would name a folder that is not there.
    QString name = QString::fromStdString(Cp1251::ToUtf8(CurrentTitle()));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const std::filesystem::path suggested = ToPath(QDir::current().filePath(name + QStringLiteral(".txt")));
    std::filesystem::path path;
    if (SaveHook()) {
        path = SaveHook()(suggested);
    } else {
        QFileDialog dialog(parent, QString(), FromPath(suggested), QStringLiteral("Спектры (*.txt)"));
        CRussianFileModel::Apply(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(FromPath(suggested));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = ToPath(dialog.selectedFiles().front());
    }
    if (path.empty())
        return;
    std::string error;
    if (!ExportSpectra(path, error))
        CShellPrompt::ShowInstalled(error, CShellPrompt::Icon::Error);
}

void CTextFileCommands::RunImport(QWidget* parent)
{
    ImportKind kind = ImportKind::SpectraTxt;
    std::filesystem::path path;
    if (OpenHook()) {
        path = OpenHook()(kind);
    } else {
        QFileDialog dialog(parent, QString(), QDir::currentPath(), ImportFilters().join(QStringLiteral(";;")));
        CRussianFileModel::Apply(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("spc"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = ToPath(dialog.selectedFiles().front());
            kind = static_cast<ImportKind>(std::max<qsizetype>(0, ImportFilters().indexOf(dialog.selectedNameFilter())));
        }
    }
    if (path.empty())
        return;
    std::optional<CTextExport::Failure> failure;
    switch (kind) {
    case ImportKind::SpectraTxt:
    case ImportKind::SpectraSpc:
        failure = ImportSpectra(path);
        break;
    case ImportKind::Results:
        failure = CTextExport::ImportResultFile(path, CTextExport::DecimalSeparator());
        // Announced as the measurement bar announces a stored result: the Result window lists the
        // selection again.
        if (!failure)
            CPostOffice().PostToAll(tqLoadDataMsg, 0, 2, false, 15);
        break;
    case ImportKind::Methods:
        CShellPrompt::ShowInstalled("Импорт методов из текстового файла не поддерживается.", CShellPrompt::Icon::None);
        return;
    case ImportKind::Parameters:
        CShellPrompt::ShowInstalled("Импорт параметров из текстового файла не поддерживается.", CShellPrompt::Icon::None);
        return;
    }
    if (failure)
        CShellPrompt::ShowInstalled(LineMessage(*failure), CShellPrompt::Icon::Error);
}
