#pragma once

#include "exchange/FileFailure.h"
#include "exchange/IoStatus.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

struct CConfigInfoItem;
class QFormLayout;
class QLineEdit;

// One page of the device configuration sheet. The sheet first asks every page to take its controls into
// its records (Commit: a bad entry is refused with a text naming the field and nothing is written), then
// to write its files (Save). A page whose file could not be read writes nothing: saving then would put
// its defaults over data it never saw.
class CDevicePage : public QWidget {
    Q_OBJECT
public:
    explicit CDevicePage(const QString& title, QWidget* parent = nullptr);

    const QString& Title() const { return m_title; }

    virtual std::optional<QString> Commit() = 0;
    virtual IoStatus Save() = 0;
    // The file and the cause of the page's failed load or save ("CTubeArray.sav: нет места на диске").
    const std::string& Failure() const { return m_failure; }

    // The edit of a numeric field by its label ("Угол отбора :").
    QLineEdit* Field(const QString& label) const;

    // The text a refused entry is reported with: the field's label without its colon.
    static QString BadFieldText(const QString& label);
    // A finite number typed with '.' or ','; none for anything else.
    static std::optional<double> ParseNumber(const QString& text);
    // A number as its shortest text that reads back to the same double, so that storing the shown text
    // never changes a value nobody edited.
    static QString NumberText(double value);
    // The element symbol a text names, compared without regard to case; none when it names none.
    static std::optional<std::string> ElementSymbol(const QString& text);
    // What an element edit shows while typed: the symbol for an element, the typed text in lower case
    // for anything else (hydrogen's "H" included, as the lookup falls back to hydrogen).
    static QString ElementEditText(const QString& typed);

protected:
    // Tells once that the page's file could not be read, and why, and that it will not be written.
    template <typename FileT>
    void ReportLoad(const FileT& file, IoStatus status)
    {
        if (!IsLoaded(status))
            ReportLoadFailure(FileFailure::Of(file, status));
    }
    // The status of a save; a failure is kept for Failure().
    template <typename FileT>
    IoStatus Saved(const FileT& file, IoStatus status)
    {
        if (status != IoStatus::Ok)
            m_failure = FileFailure::Of(file, status);
        return status;
    }
    QLineEdit* AddNumberEdit(QFormLayout* form, const QString& label, int controlId);
    // Changes configuration record 0 under the file's lock; a missing or empty file gets its first record.
    // A file that cannot be read is left as it is.
    IoStatus UpdateConfig(const std::function<void(CConfigInfoItem&)>& change);

private:
    void ReportLoadFailure(const std::string& failure);

    QString m_title;
    std::string m_failure;
};
