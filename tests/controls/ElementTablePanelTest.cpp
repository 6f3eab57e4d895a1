#include "controls/CElementList.h"
#include "controls/CElementTableCtrl.h"
#include "controls/TestArtefacts.h"
#include "platform/bus/BusReceivers.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// An element list of the given symbols with made-up results.
class FakeList : public CElementList {
public:
    explicit FakeList(const std::vector<const char*>& symbols) { Set(symbols); }
    void Set(const std::vector<const char*>& symbols)
    {
        items.clear();
        for (const char* s : symbols) {
            CElementItem item;
            item.SetSymbol(s);
            item.SetName(s);
            items.push_back(item);
        }
    }
    QString GetElementSymbols() const override
    {
        QString text;
        for (const CElementItem& item : items)
            text += QString::fromStdString(item.GetSymbol()) + QLatin1Char(';');
        return text;
    }
    std::vector<CElementItem> ElementRecords() const override { return items; }

    std::vector<CElementItem> items;
};

void Wheel(CElementTableCtrl& table, int delta)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&table, &event);
}

}  // namespace

TEST(ElementTablePanelTest, NumbersTakeMoreDecimalsAsTheyShrink)
{
    struct Case {
        double v;
        CElementTableCtrl::PanelNumber kind;
        const char* text;
    };
    using P = CElementTableCtrl;
    const Case cases[] = {
        {1234.56, P::kIntensity, "1234.6"},  {0.5, P::kIntensity, "0.50"},       {0.05, P::kIntensity, "0.050"},
        {0.005, P::kIntensity, "0.0050"},    {0.0005, P::kIntensity, "0.00050"}, {0.0, P::kIntensity, "0.0"},
        {12.346, P::kConcentration, "12.35"}, {0.004, P::kConcentration, "0.00400"},
        {0.0, P::kConcentration, "0.00"},    {2.5, P::kError, "2.5"},            {0.0, P::kError, "-"},
        {-1.0, P::kError, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CElementTableCtrl::FormatPanelNumber(c.v, c.kind), QString::fromLatin1(c.text)) << c.v;
}

// The panel says an element the server could not resolve is not determined, as the element grid does:
// only the mark 1 beside a stored 0, or a stored value that is no number; a concentration set since, or
// another byte, shows as a number.
TEST(ElementTablePanelTest, UnresolvedConcentrationIsSaidSo)
{
    FakeList list({"W", "Ni", "Cr", "Fe", "Cu", "Zn"});
    const struct {
        std::uint8_t mark;
        double conc;
        const char* text;
    } cases[] = {{1, 0.0, "не определена"}, {1, 2.5, "2.50"}, {2, 0.0, "0.00"}, {0, 0.0, "0.00"},
                 {0, std::numeric_limits<double>::quiet_NaN(), "не определена"},
                 {0, std::numeric_limits<double>::infinity(), "не определена"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        list.items[i].m_bUnresolved = cases[i].mark;
        list.items[i].m_dConcentration = cases[i].conc;
    }
    CElementTableCtrl table;
    table.AttachElementList(&list);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(table.PanelRowTexts(int(i) + 1).value(4), QString::fromUtf8(cases[i].text)) << i;
}

TEST(ElementTablePanelTest, ScrollBarOnlyPastTenRecords)
{
    FakeList list({"Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga"});
    CElementTableCtrl table;
    table.AttachElementList(&list);
    table.CreateScrollBar();
    table.resize(900, 260);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QScrollBar* bar = table.findChild<QScrollBar*>(QStringLiteral("100"));
    ASSERT_EQ(bar, table.PanelScrollBar());
    EXPECT_FALSE(bar->isVisible());

    list.Set({"Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge"});
    table.OnElementListChanged(list.GetElementSymbols());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1);

    // The wheel and the bar move the first row, within the range.
    Wheel(table, -120);
    EXPECT_EQ(table.GetFirstPanelRow(), 1);
    EXPECT_EQ(table.PanelRowTexts(1).value(1), QStringLiteral("Ванадий"));
    Wheel(table, -120);
    EXPECT_EQ(table.GetFirstPanelRow(), 1);
    bar->setValue(0);
    EXPECT_EQ(table.GetFirstPanelRow(), 0);

    // A shorter list pulls the first row back and hides the bar.
    table.SetFirstPanelRow(1);
    list.Set({"Fe"});
    table.OnElementListChanged(list.GetElementSymbols());
    EXPECT_EQ(table.GetFirstPanelRow(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST(ElementTablePanelTest, RowsShowTheListAndTheSelectionFollowsIt)
{
    FakeList list({"Fe", "Cu"});
    list.items[1].m_dIntensity = 345.67;
    list.items[1].m_dConcentration = 0.004;
    list.items[1].m_dError = 0.0;
    list.items[0].m_dError = 1.26;
    list.items[0].SetName("Fe2O3");
    CElementTableCtrl table;
    table.AttachElementList(&list);
    EXPECT_EQ(table.PanelRowTexts(0).join('|'), QStringLiteral("№|Элемент|Формула|Интенс., cps|Конц., %|Ошибка, %"));
    EXPECT_EQ(table.PanelRowTexts(1).join('|'), QStringLiteral("1|Железо|Fe2O3|0.0|0.00|1.3"));
    EXPECT_EQ(table.PanelRowTexts(2).join('|'), QStringLiteral("2|Медь|Cu|345.7|0.00400|-"));
    EXPECT_TRUE(table.PanelRowTexts(3).isEmpty());

    // The announcement of a changed list makes the selection the list's symbols.
    BusReceivers::Run(BusReceivers::Snapshot("tqShellElementListChangedMsg"), 0, 0);
    EXPECT_EQ(table.GetSelectionText(), QStringLiteral("Fe;Cu"));

    table.resize(table.GetTableSize().width() + 18 * 20, table.GetTableSize().height());
    SaveArtefact(table.grab().toImage(), "element_table_panel");
}
