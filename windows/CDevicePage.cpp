#include "windows/CDevicePage.h"

#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/ElementSymbols.h"
#include "exchange/SharedFileNames.h"
#include "platform/Prompt.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

CDevicePage::CDevicePage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {}

QString CDevicePage::BadFieldText(const QString& label)
{
    QString name = label.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return QStringLiteral("Недопустимое значение поля \"%1\".").arg(name.trimmed());
}

std::optional<double> CDevicePage::ParseNumber(const QString& text)
{
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString CDevicePage::NumberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<std::string> CDevicePage::ElementSymbol(const QString& text)
{
    const std::string typed = text.trimmed().toStdString();
    const int z = AtomicNumberOfSymbol(typed);
    // The lookup gives hydrogen for every unknown text: only a text that really reads "H" is hydrogen.
    if (z == 1 && typed != "H" && typed != "h")
        return std::nullopt;
    return std::string(kElementSymbols[static_cast<std::size_t>(z - 1)]);
}

QString CDevicePage::ElementEditText(const QString& typed)
{
    if (typed.isEmpty())
        return typed;
    const int z = AtomicNumberOfSymbol(typed.toStdString());
    if (z == 1)
        return typed.toLower();
    return QString::fromLatin1(kElementSymbols[static_cast<std::size_t>(z - 1)].data(),
                               static_cast<qsizetype>(kElementSymbols[static_cast<std::size_t>(z - 1)].size()));
}

void CDevicePage::ReportLoadFailure(const std::string& failure)
{
    m_failure = failure;
    Prompt::Error("Файл не прочитан, " + failure + ": изменения на странице \"" + m_title.toStdString()
                  + "\" не будут сохранены.");
}

QLineEdit* CDevicePage::Field(const QString& label) const
{
    return findChild<QLineEdit*>(label);
}

QLineEdit* CDevicePage::AddNumberEdit(QFormLayout* form, const QString& label, int controlId)
{
    auto* edit = new QLineEdit(this);
    edit->setProperty("controlId", controlId);
    edit->setObjectName(label);
    form->addRow(label, edit);
    return edit;
}

IoStatus CDevicePage::UpdateConfig(const std::function<void(CConfigInfoItem&)>& change)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    const IoStatus status = config.Update([&change](CFileArray<CConfigInfoItem>& array) {
        change(array[0]);
        return true;
    });
    if (status != IoStatus::Missing && status != IoStatus::Empty)
        return Saved(config, status);
    config.RemoveAll();
    config.SetSize(1);
    change(config[0]);
    return Saved(config, config.Save());
}
