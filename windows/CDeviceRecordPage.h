#pragma once

#include "windows/CDevicePage.h"

#include <QLineEdit>

#include <optional>
#include <vector>

class QComboBox;

// The tube, detector and collimator pages: one record of the page's array shown at a time, chosen in a
// number list 1 .. n; the record is stored back when another number is chosen and on OK.
class CDeviceRecordPage : public CDevicePage {
    Q_OBJECT
public:
    // A double field of record type Item and the edit it is shown in.
    template <typename Item>
    struct NumberField {
        QLineEdit* edit;
        QString label;
        double Item::* member;
    };

    CDeviceRecordPage(const QString& title, const char* countError, QWidget* parent = nullptr);

    int GetCount() const { return RecordCount(); }
    // n > 0 resizes the array and shows the last record when the shown one is gone; n <= 0 is refused
    // with the page's message and changes nothing.
    bool SetCount(int n);
    int ShownIndex() const { return m_nShown; }
    QComboBox* NumberList() const { return m_pNumberList; }
    // Stores the shown record, then shows record i (0-based); false when the shown one was refused.
    bool ChooseRecord(int i);

    std::optional<QString> Commit() override;

protected:
    virtual int RecordCount() const = 0;
    virtual void ResizeRecords(int n) = 0;
    // Copies record i into the controls.
    virtual void ShowRecord(int i) = 0;
    // Reads the controls into record i, all or nothing.
    virtual std::optional<QString> StoreRecord(int i) = 0;

    // Makes one record of an empty array, fills the number list and shows record 0.
    void Start();

    template <typename Item>
    static void ShowFields(const std::vector<NumberField<Item>>& fields, const Item& item)
    {
        for (const NumberField<Item>& f : fields)
            f.edit->setText(NumberText(item.*f.member));
    }
    // Every field finite and not negative, or the first one that is not; the record is written only
    // when all are good.
    template <typename Item>
    static std::optional<QString> ReadFields(const std::vector<NumberField<Item>>& fields, Item& item)
    {
        std::vector<double> values;
        for (const NumberField<Item>& f : fields) {
            const std::optional<double> v = ParseNumber(f.edit->text());
            if (!v || *v < 0.0)
                return BadFieldText(f.label);
            values.push_back(*v);
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            item.*fields[i].member = values[i];
        return std::nullopt;
    }

    QComboBox* m_pNumberList = nullptr;

private:
    void RefillNumberList();
    void OnNumberChosen(int index);

    const char* m_countError;
    int m_nShown = 0;
};
