#include "WindowsFixture.h"

#include "controls/CEsp.h"
#include "exchange/MessageTable.h"
#include "windows/CColorListBox.h"
#include "windows/CSpectrumColorDlg.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <fstream>

namespace {

class SpectrumColorDlgTest : public WindowsFixture {
protected:
    static CFileArray<CInterfaceColorItem> Stored()
    {
        CFileArray<CInterfaceColorItem> file;
        file.SetName("CInterfaceColorArray");
        EXPECT_EQ(file.Load(), IoStatus::Ok);
        return file;
    }
    static void Store(const std::vector<std::pair<int, ColorRef>>& records)
    {
        CFileArray<CInterfaceColorItem> file;
        file.SetName("CInterfaceColorArray");
        file.SetSize(static_cast<int>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            file[static_cast<int>(i)].m_nKind = records[i].first;
            file[static_cast<int>(i)].m_crColor = records[i].second;
        }
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }
};

TEST_F(SpectrumColorDlgTest, EmptyFileGetsTheDefaultsOnYes)
{
    ScriptedPrompt prompt({true});
    const auto changed = CountMessages("tqInterfaceColorChangedMsg");
    CSpectrumColorDlg dlg;
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 1);
    const auto stored = Stored();
    ASSERT_EQ(stored.GetSize(), 6);
    const auto defaults = CInterfaceColorItem::DefaultSet();
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(stored[k].m_nKind, k);
        EXPECT_EQ(stored[k].m_crColor, defaults[static_cast<std::size_t>(k)].m_crColor);
        EXPECT_EQ(dlg.ColorList()->GetColor(k), defaults[static_cast<std::size_t>(k)].m_crColor);
    }
    EXPECT_EQ(dlg.ColorList()->count(), 6);
    EXPECT_EQ(dlg.ColorList()->item(4)->text(), QStringLiteral("Поле спектра"));
    EXPECT_EQ(dlg.ColorList()->currentRow(), 0);
}

TEST_F(SpectrumColorDlgTest, ChosenColourIsSavedAsSixRecordsAndAnnounced)
{
    // One record only: before the mend, all six kinds were written onto record 0.
    Store({{0, MakeColorRef(1, 2, 3)}});
    ScriptedPrompt prompt;
    const auto changed = CountMessages("tqInterfaceColorChangedMsg");
    CSpectrumColorDlg dlg;
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(10, 20, 30); });
    dlg.ColorList()->setCurrentRow(2);
    dlg.OnChooseColor();
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 1);
    const auto stored = Stored();
    ASSERT_EQ(stored.GetSize(), 6);
    // Kinds the file did not hold are saved as the display drew them.
    const auto own = CEsp::OwnColours();
    const std::array<ColorRef, 6> expected = {MakeColorRef(1, 2, 3), own[1], MakeColorRef(10, 20, 30),
                                              own[3], own[4], own[5]};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(stored[k].m_nKind, k);
        EXPECT_EQ(stored[k].m_crColor, expected[static_cast<std::size_t>(k)]) << k;
    }
}

TEST_F(SpectrumColorDlgTest, CancelRestoresTheOpeningColours)
{
    Store({{0, MakeColorRef(1, 1, 1)}, {1, MakeColorRef(2, 2, 2)}, {2, MakeColorRef(3, 3, 3)},
           {3, MakeColorRef(4, 4, 4)}, {4, MakeColorRef(5, 5, 5)}, {5, MakeColorRef(6, 6, 6)}});
    ScriptedPrompt prompt;
    const auto changed = CountMessages("tqInterfaceColorChangedMsg");
    CSpectrumColorDlg dlg;
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(200, 0, 0); });
    dlg.OnChooseColor();
    EXPECT_EQ(Stored()[0].m_crColor, MakeColorRef(200, 0, 0));
    dlg.OnCancel();
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 2);
    EXPECT_EQ(Stored()[0].m_crColor, MakeColorRef(1, 1, 1));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(SpectrumColorDlgTest, CancelOnFirstUsePutsBackTheEmptyFileAndTheDisplaysOwnColours)
{
    CEsp esp;
    std::array<ColorRef, 6> own{};
    for (int k = 0; k < 6; ++k)
        own[static_cast<std::size_t>(k)] = esp.Colour(k);
    ScriptedPrompt prompt;  // No to the defaults question
    CSpectrumColorDlg dlg;
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(10, 200, 10); });
    dlg.ColorList()->setCurrentRow(CInterfaceColorItem::SpectrumField);
    dlg.OnChooseColor();
    esp.LoadSettings();  // as the display does on the broadcast
    EXPECT_EQ(esp.Colour(CInterfaceColorItem::SpectrumField), MakeColorRef(10, 200, 10));

    dlg.OnCancel();
    CFileArray<CInterfaceColorItem> file;
    file.SetName("CInterfaceColorArray");
    EXPECT_TRUE(IsLoaded(file.Load()));
    EXPECT_EQ(file.GetSize(), 0);
    esp.LoadSettings();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(esp.Colour(k), own[static_cast<std::size_t>(k)]) << k;
}

TEST_F(SpectrumColorDlgTest, CancelTakesBackTheRecordsAChoiceAdded)
{
    Store({{0, MakeColorRef(1, 1, 1)}, {4, MakeColorRef(5, 5, 5)}});
    ScriptedPrompt prompt;
    CSpectrumColorDlg dlg;
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(200, 0, 0); });
    dlg.OnChooseColor();
    ASSERT_EQ(Stored().GetSize(), 6);
    dlg.OnCancel();
    const auto stored = Stored();
    ASSERT_EQ(stored.GetSize(), 2);
    EXPECT_EQ(stored[0].m_nKind, 0);
    EXPECT_EQ(stored[0].m_crColor, MakeColorRef(1, 1, 1));
    EXPECT_EQ(stored[1].m_nKind, 4);
    EXPECT_EQ(stored[1].m_crColor, MakeColorRef(5, 5, 5));
}

TEST_F(SpectrumColorDlgTest, LaterRecordOfAKindWinsAndOtherKindsAreSkipped)
{
    Store({{4, MakeColorRef(9, 9, 9)}, {7, MakeColorRef(8, 8, 8)}, {4, MakeColorRef(7, 7, 7)}});
    ScriptedPrompt prompt;
    CSpectrumColorDlg dlg;
    EXPECT_EQ(dlg.ColorList()->GetColor(4), MakeColorRef(7, 7, 7));
    EXPECT_EQ(dlg.ColorList()->GetColor(0), CEsp::OwnColours()[0]);
}

// On a data folder without colours (defaults declined) the list shows what the display draws, and
// choosing "Контур" alone leaves the spectrum its colour (it once turned from yellow to magenta).
TEST_F(SpectrumColorDlgTest, ListShowsTheDisplaysColoursAndOneChoiceChangesOneKind)
{
    CEsp esp;
    esp.LoadSettings();
    ScriptedPrompt prompt;  // No to the defaults question
    CSpectrumColorDlg dlg;
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(dlg.ColorList()->GetColor(k), esp.Colour(k)) << k;
    std::array<ColorRef, 6> before{};
    for (int k = 0; k < 6; ++k)
        before[static_cast<std::size_t>(k)] = esp.Colour(k);
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(0, 200, 0); });
    dlg.ColorList()->setCurrentRow(1);  // "Контур"
    ASSERT_EQ(dlg.ColorList()->currentItem()->text(), QStringLiteral("Контур"));
    dlg.OnChooseColor();
    esp.LoadSettings();  // as the display does on the broadcast
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(esp.Colour(k), k == 1 ? MakeColorRef(0, 200, 0) : before[static_cast<std::size_t>(k)]) << k;
}

TEST_F(SpectrumColorDlgTest, BadFileIsNeitherDefaultedNorOverwrittenOnCancel)
{
    const auto path = QDir(m_dir.path()).filePath(QStringLiteral("CInterfaceColorArray.sav")).toStdString();
    { std::ofstream(path, std::ios::binary) << "not a colour file at all"; }
    std::ifstream before(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(before)), {});
    ScriptedPrompt prompt;  // the bad-format question is answered No
    const auto changed = CountMessages("tqInterfaceColorChangedMsg");
    CSpectrumColorDlg dlg;
    EXPECT_FALSE(IsLoaded(dlg.LoadStatus()));
    dlg.OnCancel();
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 0);
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
}

TEST_F(SpectrumColorDlgTest, ListDrawsSwatchAndCurrentFrame)
{
    Store({{0, MakeColorRef(255, 0, 0)}, {1, MakeColorRef(0, 128, 0)}});
    ScriptedPrompt prompt;
    CSpectrumColorDlg dlg;
    dlg.resize(360, 220);
    dlg.show();
    CColorListBox* list = dlg.ColorList();
    const QRect r0 = list->visualItemRect(list->item(0));
    const QRect r1 = list->visualItemRect(list->item(1));
    const QImage image = list->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(r0.right() - 15, r0.center().y()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(r1.right() - 15, r1.center().y()), QColor(0, 128, 0));
    EXPECT_EQ(image.pixelColor(r0.left(), r0.center().y()), QColor(0, 0, 255));  // current item frame
    EXPECT_NE(image.pixelColor(r1.left(), r1.center().y()), QColor(0, 0, 255));
    SaveArtefact(dlg, "SpectrumColorDlg");
}

TEST_F(SpectrumColorDlgTest, SpectrumDisplayRedrawsWithTheChosenField)
{
    ScriptedPrompt prompt({true});
    CSpectrumColorDlg dlg;
    dlg.SetColorChooser([](ColorRef) { return MakeColorRef(0, 90, 0); });
    dlg.ColorList()->setCurrentRow(CInterfaceColorItem::SpectrumField);
    dlg.OnChooseColor();

    CEsp esp;
    esp.resize(400, 300);
    esp.LoadSettings();
    EXPECT_EQ(esp.Colour(CInterfaceColorItem::SpectrumField), MakeColorRef(0, 90, 0));
    QImage image(400, 300, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        esp.Draw(painter, image.rect(), CEsp::Scheme::Screen);
    }
    int field = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            field += image.pixelColor(x, y) == QColor(0, 90, 0);
    EXPECT_GT(field, image.width() * image.height() / 4);
}

} // namespace
