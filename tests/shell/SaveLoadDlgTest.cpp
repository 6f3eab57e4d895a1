/*
 * Tests of the archive browser dialog, run against real archive files in a fresh temporary folder
 * per test. SetUp creates that folder and points TELLARIX_FILES at it, so the dialog and the
 * fixture's own archive objects read and write the same files. Helpers store spectra, write the
 * shared configuration, build the dialog (kind and mode set before Initialise), then read back its
 * list and tree or inject drops. Prompts go through ScriptedPrompt: each answer is queued with
 * Answer before the click that asks, and the texts asked and noticed are read back afterwards.
 * Tests that call exec act from inside the modal loop through the static test driver, which
 * TearDown clears.
 */
#include "shell/CSaveLoadDlg.h"

#include "controls/CEsp.h"
#include "controls/CReportRichEdit.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CDragTreeCtrl.h"
#include "shell/CNewGroupDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <unistd.h>

namespace {

using Keys = std::vector<CArchiveKey>;

// Wall-clock seconds narrowed to 32 bits, the width of archive time stamps. Tests set entry times
// as offsets from it, for example now - 3600 for one hour ago.
std::int32_t Now()
{
    return static_cast<std::int32_t>(std::time(nullptr));
}

// Gives each test an empty archive folder, one spectrum archive handle onto it, a scripted prompt
// and at most one open dialog.
class SaveLoadDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name are both in the folder name, so concurrent test
        // processes and the tests of one run never share archive files.
        m_folder = std::filesystem::temp_directory_path()
                   / ("tx-browser-" + std::to_string(::getpid()) + "-"
                      + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that was cut short before its TearDown, so every
        // test starts with no archives and no configuration.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
        // Naming the handle binds it to CSpectrumArchive.sav in the folder; the damaged-archive
        // test appends to that file directly.
        m_spectra.SetName("CSpectrumArchive");
    }
    void TearDown() override
    {
        // The driver is static, so it is cleared first: a driver left set would run inside the
        // next test's exec. The dialog is destroyed before its folder is removed.
        CSaveLoadDlg::SetTestDriver({});
        m_dialog.reset();
        std::filesystem::remove_all(m_folder);
        ::unsetenv("TELLARIX_FILES");
    }

    // A spectrum set of nModes modes stored with the given key; channel c of mode i holds c + 1000 i.
    void StoreSpectrum(const std::string& title, const std::string& group, std::int32_t time, int nModes = 1)
    {
        // Title and group are converted to Windows-1251 before storing, so Cyrillic titles such as
        // the screenshot's are stored in the archive's code page.
        CFileArray<CSpectrumItem> image;
        image.SetTitle(Cp1251::FromUtf8(title));
        image.SetGroup(Cp1251::FromUtf8(group));
        image.Header().m_time = time;
        // Example with nModes = 2: mode 1 gets 41 kV, and its channel 150 holds 150 + 1000 = 1150,
        // which the preview test reads back.
        image.SetSize(nModes);
        for (int i = 0; i < nModes; ++i) {
            image[i].m_nTube = 1;
            image[i].m_dVoltage = 40.0 + i;
            image[i].m_dCurrent = 20.0;
            image[i].m_dLiveTime = 100.0;
            image[i].m_dGain = 0.01;
            for (int c = 0; c < CSpectrumItem::kChannels; ++c)
                image[i].m_fCounts[c] = static_cast<float>(c + 1000 * i);
        }
        // The ASSERT returns only from this helper on failure. The calling test then goes on, with
        // gtest already marking it failed.
        ASSERT_EQ(m_spectra.Save(image, false, false, false), ArchiveStatus::Ok);
    }
    // Writes the configuration holding just the channel window, creating the configuration file
    // the dialog reads its filter state and preview window from.
    static void SetSpectrumWindow(int first, int last)
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        config[0].m_channelLow = first;
        config[0].m_channelHigh = last;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }
    // Every key in the spectrum archive as GetEntries fills it. A failed read is a non-fatal
    // expectation, so the keys gathered so far are still returned.
    Keys Stored() const
    {
        Keys keys;
        EXPECT_EQ(m_spectra.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
        return keys;
    }
    // Compares stored bytes exactly, with no code-page conversion, so it only fits the ASCII
    // titles and groups the tests pass. Ungrouped entries must be asked for as "none".
    bool HasEntry(const std::string& title, const std::string& group) const
    {
        const Keys keys = Stored();
        return std::any_of(keys.begin(), keys.end(),
                           [&](const CArchiveKey& k) { return k.m_strTitle == title && k.m_strGroup == group; });
    }

    // The save dialog shown over an empty current spectrum set.
    CSaveLoadDlg& OpenToSaveAnEmptySet()
    {
        // Writes a one-item current set under the multi-spectrum file name, which save mode takes
        // as the data to save. Showing the dialog makes the isVisible checks after a click
        // meaningful.
        CFileArray<CSpectrumItem> current;
        current.SetName(SharedFileNames::kMultiSpectrumFileArray);
        current.SetSize(1);
        EXPECT_EQ(current.Save(), IoStatus::Ok);
        CSaveLoadDlg& dialog = Open(CSaveLoadDlg::SpectrumKind, CSaveLoadDlg::SaveMode);
        dialog.show();
        return dialog;
    }

    // Each call destroys the previous dialog, so a reference returned by an earlier call dangles
    // afterwards. Kind and mode must be set before Initialise fills the controls.
    CSaveLoadDlg& Open(int kind = CSaveLoadDlg::SpectrumKind, int mode = CSaveLoadDlg::OpenMode)
    {
        m_dialog = std::make_unique<CSaveLoadDlg>();
        m_dialog->SetKind(kind);
        m_dialog->SetMode(mode);
        m_dialog->Initialise();
        return *m_dialog;
    }

    // List texts in display order, folders (".name", "..") included, so tests can check ordering
    // as well as content.
    QStringList ListTexts() const
    {
        QStringList texts;
        for (int i = 0; i < m_dialog->List()->count(); ++i)
            texts << m_dialog->List()->item(i)->text();
        return texts;
    }
    // The entries of the tree, which the name mask and the time window filter.
    std::set<std::string> ListedTitles() const
    {
        std::set<std::string> titles;
        for (QTreeWidgetItem* item : m_dialog->Tree()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->data(0, CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kEntryItem)
                titles.insert(item->text(0).toStdString());
        return titles;
    }
    // Exact, case-sensitive match. With two equal texts the first found is returned; null when
    // absent.
    QListWidgetItem* ListItem(const QString& text) const
    {
        const auto found = m_dialog->List()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Recursive, so entries inside group folders are found whether or not their folder is
    // expanded.
    QTreeWidgetItem* TreeItem(const QString& text) const
    {
        const auto found = m_dialog->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The selection is cleared first so earlier selections do not leak into the next action. A
    // missing text fails the assert and leaves the remaining texts unselected.
    void SelectOnly(const QStringList& texts)
    {
        m_dialog->List()->clearSelection();
        for (const QString& text : texts) {
            QListWidgetItem* item = ListItem(text);
            ASSERT_NE(item, nullptr) << text.toStdString();
            item->setSelected(true);
        }
    }
    // Drops a drag that started at origin onto the point of target, as the platform would deliver it.
    static void Drop(QWidget* viewport, const QPoint& at, const char* origin)
    {
        std::unique_ptr<QMimeData> mime(CDragTreeCtrl::MakeMimeData(origin));
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }
    void DropOnTree(const QString& target, const char* origin)
    {
        QTreeWidgetItem* item = TreeItem(target);
        ASSERT_NE(item, nullptr) << target.toStdString();
        // visualItemRect is in viewport coordinates, so the events go to the viewport. The item
        // needs a non-empty rect, which is why the drag tests call ShowWide first.
        Drop(m_dialog->Tree()->viewport(), m_dialog->Tree()->visualItemRect(item).center(), origin);
    }
    void DropOnList(const QString& target, const char* origin)
    {
        QListWidgetItem* item = ListItem(target);
        ASSERT_NE(item, nullptr) << target.toStdString();
        Drop(m_dialog->List()->viewport(), m_dialog->List()->visualItemRect(item).center(), origin);
    }
    // A shown, sized dialog with the whole tree expanded gives every node a real on-screen rect.
    // processEvents lets the layout settle before any drop point is computed.
    void ShowWide()
    {
        m_dialog->resize(900, 600);
        m_dialog->show();
        m_dialog->Tree()->expandAll();
        QApplication::processEvents();
    }

    std::filesystem::path m_folder;
    CFileArchive<CSpectrumItem> m_spectra;
    // Answers are consumed in the order they were queued by the questions the dialog asks.
    // Questions and Notices record every text shown.
    ScriptedPrompt m_prompt;
    std::unique_ptr<CSaveLoadDlg> m_dialog;
};

} // namespace

// Entries of group "none" appear at the top level, other groups as ".name" folders. The list lists
// folders first.
TEST_F(SaveLoadDlgTest, TopLevelShowsGroupFoldersAndUngroupedEntriesAndTheTreeStartsAtItsRoot)
{
    const std::int32_t now = Now();
    StoreSpectrum("Steel", "none", now);
    StoreSpectrum("Brass", "alloys", now);
    StoreSpectrum("Bronze", "alloys", now);
    // The configuration held a group: the tree still selects its root, so the list starts at the top.
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    config.SetSize(1);
    // A group stored as the method mask in the configuration; the assertions below show it does
    // not pre-select that folder.
    config[0].SetMethodMask("alloys");
    ASSERT_EQ(config.Save(), IoStatus::Ok);

    CSaveLoadDlg& dialog = Open();
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral(".alloys"), QStringLiteral("Steel")}));
    QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Все"));
    // The root is current but collapsed, which is why the drag tests expand the tree before
    // computing drop points.
    EXPECT_EQ(dialog.Tree()->currentItem(), root);
    EXPECT_FALSE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral(".alloys"));
    EXPECT_EQ(root->child(0)->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Steel"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Открыть спектр"));
}

// Steel 1 is 1 h old, Steel 2 10 h, Brass and Bronze 30 h; the groups ab and abc share the prefix
// ab.
TEST_F(SaveLoadDlgTest, FiltersByNameMaskGroupAndTimeOnlyWithAdvancedSet)
{
    const std::int32_t now = Now();
    StoreSpectrum("Steel 1", "none", now - 3600);
    StoreSpectrum("Steel 2", "ab", now - 10 * 3600);
    StoreSpectrum("Brass", "abc", now - 30 * 3600);
    StoreSpectrum("Bronze", "b", now - 30 * 3600);
    CSaveLoadDlg& dialog = Open();
    // Controls are looked up by id and cast to the widget type the dialog uses for that id.
    auto* advanced = static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdAdvanced));
    auto* mask = static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdNameMask));
    auto* dateFilter = static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdDateFilter));
    auto* lastHours = static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdLastHours));
    auto* hours = static_cast<QSpinBox*>(dialog.Control(CSaveLoadDlg::IdHours));
    auto* group = static_cast<QComboBox*>(dialog.Control(CSaveLoadDlg::IdGroup));
    const std::set<std::string> all{"Steel 1", "Steel 2", "Brass", "Bronze"};

    // With "Дополнительно" clear neither the mask nor the time window applies.
    QTest::keyClicks(mask, QStringLiteral("st"));
    // These filters are switched on while "Дополнительно" is still clear, so the first check
    // proves that without it the filters are ignored.
    dateFilter->click();
    lastHours->click();
    hours->setValue(5);
    EXPECT_EQ(ListedTitles(), all);
    EXPECT_FALSE(dialog.IsAdvancedShown());

    // Turning on "Дополнительно" applies the mask, date filter and hours already set, without
    // re-entering them.
    advanced->click();
    EXPECT_TRUE(dialog.IsAdvancedShown());
    // The lowercase mask matches "Steel 1", so the name mask ignores case.
    EXPECT_EQ(ListedTitles(), (std::set<std::string>{"Steel 1"}));  // "st*" and the last 5 hours
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("Steel 1")}));
    hours->setValue(12);  // the list follows the hours
    // Twelve hours also take in Steel 2 (10 h), but it sits in group ab, so the list shows its
    // folder rather than the entry.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral(".ab"), QStringLiteral("Steel 1")}));

    // The window of the pickers, when "За последние" is clear.
    lastHours->click();
    mask->clear();
    QTest::keyClick(mask, Qt::Key_B);
    // A window from 40 h to 20 h ago takes in only the 30 h old entries. With mask "b" that is
    // Brass and Bronze.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(now - 40 * 3600), to = QDateTime::fromSecsSinceEpoch(now - 20 * 3600);
    static_cast<QDateEdit*>(dialog.Control(CSaveLoadDlg::IdFromDate))->setDate(from.date());
    static_cast<QTimeEdit*>(dialog.Control(CSaveLoadDlg::IdFromTime))->setTime(from.time());
    static_cast<QDateEdit*>(dialog.Control(CSaveLoadDlg::IdToDate))->setDate(to.date());
    static_cast<QTimeEdit*>(dialog.Control(CSaveLoadDlg::IdToTime))->setTime(to.time());
    EXPECT_EQ(ListedTitles(), (std::set<std::string>{"Brass", "Bronze"}));

    // The group is a prefix: group ab lists group abc too.
    dateFilter->click();
    // Backspace removes the single "b", leaving the mask empty.
    QTest::keyClick(mask, Qt::Key_Backspace);
    group->lineEdit()->clear();
    QTest::keyClicks(group->lineEdit(), QStringLiteral("ab"));
    // Inside a group the list starts with ".." and holds the prefix-matching groups' entries
    // (Brass from abc, Steel 2 from ab); Bronze of group b and Steel 1 of none stay out.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral(".."), QStringLiteral("Brass"), QStringLiteral("Steel 2")}));
    // The tree is filtered by name and time, never by the group.
    EXPECT_NE(TreeItem(QStringLiteral("Bronze")), nullptr);
    EXPECT_NE(TreeItem(QStringLiteral("Steel 1")), nullptr);
}

// Closing with Close (a cancel) still writes the filter state: the hours, the date-filter flag and
// the mask, the last in Windows-1251.
TEST_F(SaveLoadDlgTest, FilterStateIsKeptInTheConfigurationForTheNextRun)
{
    StoreSpectrum("Steel", "none", Now());
    SetSpectrumWindow(0, 2048);  // the configuration exists: the dialog never makes it
    {
        CSaveLoadDlg& dialog = Open();
        static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdAdvanced))->click();
        static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdDateFilter))->click();
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdNameMask))->setText(QStringLiteral("Ст"));
        static_cast<QSpinBox*>(dialog.Control(CSaveLoadDlg::IdHours))->setValue(7);
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdClose))->click();
        EXPECT_EQ(dialog.result(), CSaveLoadDlg::kCancelResult);
    }
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    EXPECT_EQ(config[0].m_lastHours, 7);
    // The date-filter checkbox is stored as m_selectByAnalysisTime.
    EXPECT_EQ(config[0].m_selectByAnalysisTime, 1);
    EXPECT_EQ(config[0].GetTextB(), Cp1251::FromUtf8("Ст"));

    // A second dialog reads the same configuration back into its controls.
    CSaveLoadDlg& again = Open();
    EXPECT_EQ(static_cast<QLineEdit*>(again.Control(CSaveLoadDlg::IdNameMask))->text(), QStringLiteral("Ст"));
    EXPECT_EQ(static_cast<QSpinBox*>(again.Control(CSaveLoadDlg::IdHours))->value(), 7);
}

// With gain 0.01 the display's bins match the channels, so a count read at index i is channel i of
// the stored mode.
TEST_F(SaveLoadDlgTest, SelectingAnEntryPreviewsItsSpectrumInsideTheConfiguredWindow)
{
    SetSpectrumWindow(100, 200);
    StoreSpectrum("Steel", "none", Now(), 2);
    CSaveLoadDlg& dialog = Open();
    dialog.List()->setCurrentItem(ListItem(QStringLiteral("Steel")));

    CEsp* esp = dialog.Display();
    ASSERT_EQ(esp->GetSpectrumCount(), 2);
    // Index 1 is the second mode, whose 41.0 kV comes from 40 + 1 in StoreSpectrum, followed by
    // tube, current and live time.
    EXPECT_EQ(esp->GetSpectrumName(1), QStringLiteral("Steel  T:1, 41.0kV, 20.0uA, 100s."));
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->text(), QStringLiteral("Steel"));
    // At 0.01 keV per channel the display's bins are the channels.
    std::vector<double> counts(static_cast<std::size_t>(esp->GetSpectrumSize(1)));
    ASSERT_GT(counts.size(), 1500U);
    esp->GetSpectrum(1, static_cast<int>(counts.size()), counts.data(), nullptr);
    EXPECT_EQ(counts[50], 0.0);  // outside the window
    // Inside the 100..200 window the preview keeps the stored value 150 + 1000 × 1.
    EXPECT_EQ(counts[150], 1150.0);
    EXPECT_EQ(counts[1500], 0.0);
    // No notice at all means reading the configuration and the archive raised no complaint.
    EXPECT_TRUE(m_prompt.Notices().empty());
}

// Every channel holds 7, so any windowing of the saved data would show up as 0 outside 100..200.
TEST_F(SaveLoadDlgTest, SavingStoresTheSpectrumSetAsLoadedNotAsWindowedForThePreview)
{
    SetSpectrumWindow(100, 200);
    CFileArray<CSpectrumItem> current;
    current.SetName(SharedFileNames::kMultiSpectrumFileArray);
    current.SetSize(1);
    for (int c = 0; c < CSpectrumItem::kChannels; ++c)
        current[0].m_fCounts[c] = 7.0F;
    ASSERT_EQ(current.Save(), IoStatus::Ok);

    // exec runs this driver inside its modal loop. It first checks that the title given through
    // SetTitle is in the field, then presses Save.
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        auto* title = static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle));
        EXPECT_EQ(title->text(), QStringLiteral("Образец"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    CSaveLoadDlg dialog;
    dialog.SetKind(CSaveLoadDlg::SpectrumKind);
    dialog.SetMode(CSaveLoadDlg::SaveMode);
    dialog.SetTitle(Cp1251::FromUtf8("Образец"));
    ASSERT_EQ(dialog.exec(), CSaveLoadDlg::kOpenResult);
    // No group was chosen, so the entry is stored under "none", the ungrouped marker.
    EXPECT_EQ(dialog.GetGroup(), "none");

    CFileArray<CSpectrumItem> stored;
    ASSERT_EQ(m_spectra.Load(Cp1251::FromUtf8("Образец"), stored), ArchiveStatus::Ok);
    EXPECT_EQ(stored[0].m_fCounts[50], 7.0F);
    EXPECT_EQ(stored[0].m_fCounts[1500], 7.0F);
    // The saved set carries a non-zero time stamp, though the current set was written without one.
    EXPECT_NE(stored.GetTime(), 0);
}

// The existing "Steel" keeps time 1000, which shows whether the second save replaced it.
TEST_F(SaveLoadDlgTest, SavingNeedsATitleAndADeclinedReplaceKeepsTheDialogOpen)
{
    StoreSpectrum("Steel", "none", 1000);
    CSaveLoadDlg& dialog = OpenToSaveAnEmptySet();
    auto* save = static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave));
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить"));
    // Save mode hides the second button that open mode offers.
    EXPECT_FALSE(dialog.Control(CSaveLoadDlg::IdSecond)->isVisibleTo(&dialog));
    save->click();
    EXPECT_TRUE(dialog.isVisible());
    // An empty title raises a notice and no question, and the dialog stays open.
    EXPECT_EQ(m_prompt.Notices(), std::vector<std::string>{"Введите имя."});

    QTest::keyClicks(static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle)), QStringLiteral("steel"));
    // The typed "steel" clashes with the stored "Steel", so name comparison ignores case; the
    // queued "no" declines the replace question.
    m_prompt.Answer(false);
    save->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_prompt.Questions().size(), 1U);
    ASSERT_EQ(Stored().size(), 1U);
    // The declined replace leaves the old entry with its original time stamp.
    EXPECT_EQ(Stored()[0].m_nTime, 1000);
}

// A name with a character the code page lacks is refused with that character, and the dialog stays:
// stored as "Сплав ?" it would have replaced that entry (or any other name with '?' there).
TEST_F(SaveLoadDlgTest, ANameTheCodePageLacksIsRefusedAndNothingIsReplaced)
{
    // The stored name is the one the unencodable name would collapse to, so any replace would hit
    // this entry.
    StoreSpectrum("Сплав ?", "none", 1000);
    CSaveLoadDlg& dialog = OpenToSaveAnEmptySet();
    // As typed (key clicks know no character beyond Latin-1).
    static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->insert(QStringLiteral("Сплав 中"));
    // This yes is never consumed: the refusal comes before any replace question, as the empty
    // Questions list shows.
    m_prompt.Answer(true);
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_prompt.Questions().empty());
    EXPECT_EQ(m_prompt.Notices(),
              std::vector<std::string>{"Не сохранено: в имени \"Сплав 中\" есть знак \"中\", которого нет в "
                                       "кодировке имён Windows-1251 (он был бы сохранён как \"?\")."});
    ASSERT_EQ(Stored().size(), 1U);
    EXPECT_EQ(Stored()[0].m_nTime, 1000);
}

// Selecting a folder and pressing Open enters it instead of closing the dialog; the list then
// shows ".." and that group's entries.
TEST_F(SaveLoadDlgTest, OpenReturnsTheChosenTitlesAndEntersAFolderInsteadOfClosing)
{
    StoreSpectrum("Steel", "alloys", Now());
    StoreSpectrum("Brass", "alloys", Now());
    StoreSpectrum("Iron", "none", Now());
    CSaveLoadDlg& dialog = Open();
    dialog.show();
    auto* open = static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave));

    SelectOnly({QStringLiteral(".alloys")});
    open->click();
    EXPECT_TRUE(dialog.isVisible());
    // Brass precedes Steel, so entries within a group are listed in sorted order.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral(".."), QStringLiteral("Brass"), QStringLiteral("Steel")}));

    SelectOnly({QStringLiteral("Steel"), QStringLiteral("Brass")});
    // The second button ends the dialog with its own result code and returns the selected titles
    // in list order, not in the order selected.
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdSecond))->click();
    EXPECT_EQ(dialog.result(), CSaveLoadDlg::kSecondResult);
    EXPECT_EQ(dialog.SelectedNames(), (std::vector<std::string>{"Brass", "Steel"}));  // list order
}

// The default-constructed dialog is shown through exec with no kind or mode set; Open with nothing
// selected and no title closes with an empty choice.
TEST_F(SaveLoadDlgTest, OpenWithNothingSelectedEndsWithAnEmptyChoiceThroughTheTestDriver)
{
    StoreSpectrum("Steel", "none", Now());
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    CSaveLoadDlg dialog;
    EXPECT_EQ(dialog.exec(), CSaveLoadDlg::kOpenResult);
    EXPECT_TRUE(dialog.SelectedNames().empty());
}

// With nothing selected, Open falls back to the title field and matches it against the list.
TEST_F(SaveLoadDlgTest, OpenTakesATypedNameWhenNothingIsSelectedAndSaysANameTheListLacks)
{
    StoreSpectrum("Steel", "none", Now());
    StoreSpectrum("Brass", "none", Now());
    CSaveLoadDlg& dialog = Open();
    dialog.show();
    auto* title = static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle));
    auto* open = static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave));

    QTest::keyClicks(title, QStringLiteral("nickel"));
    open->click();
    EXPECT_TRUE(dialog.isVisible());
    // The notice quotes the typed text and the dialog stays open.
    EXPECT_EQ(m_prompt.Notices(), std::vector<std::string>{"\"nickel\" в списке нет. Выберите запись в списке."});

    title->clear();
    QTest::keyClicks(title, QStringLiteral("steel"));
    open->click();
    EXPECT_EQ(dialog.result(), CSaveLoadDlg::kOpenResult);
    // A case-insensitive match returns the stored spelling "Steel", not the typed "steel".
    EXPECT_EQ(dialog.SelectedNames(), std::vector<std::string>{"Steel"});
}

// Two results share title and time and differ only in group, so only the full key tells them
// apart.
TEST_F(SaveLoadDlgTest, ResultsOfEqualTitlesAreChosenAndPreviewedByTheirFullKeys)
{
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    for (const auto& [group, conc] : {std::pair{"FP", 12.5}, std::pair{"Regr", 14.25}}) {
        CFileArray<CElementItem> result;
        result.SetTitle("Sample");
        result.SetGroup(group);
        result.Header().m_time = 5000;
        result.SetSize(1);
        result[0].SetName("Fe");
        result[0].m_dConcentration = conc;
        // Results are stored through their own archive, named CResultArchive, alongside the
        // spectrum archive in the same folder.
        ASSERT_EQ(results.Save(result, false, false, false), ArchiveStatus::Ok);
    }
    CSaveLoadDlg& dialog = Open(CSaveLoadDlg::ResultKind);
    // In result kind the second button reads "Добавить".
    EXPECT_EQ(static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdSecond))->text(), QStringLiteral("Добавить"));
    QTreeWidgetItem* regr = TreeItem(QStringLiteral(".Regr"));
    ASSERT_NE(regr, nullptr);
    // The current tree item is the entry inside .Regr, so the preview shows that result (14.25),
    // not FP's 12.5.
    dialog.Tree()->setCurrentItem(regr->child(0));
    const QString text = dialog.PreviewText()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Fe\t14.25\t"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Проба: Sample"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Метод: Regr"))) << text.toStdString();

    // With the tree inside .Regr the list holds that group's Sample, so the key chosen carries
    // group Regr.
    SelectOnly({QStringLiteral("Sample")});
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    ASSERT_EQ(dialog.SelectedKeys().size(), 1U);
    EXPECT_EQ(dialog.SelectedKeys()[0], (CArchiveKey{"Sample", "Regr", 5000}));
    // Result kind reports its choice only as full keys; the title list stays empty.
    EXPECT_TRUE(dialog.SelectedNames().empty());
}

// A deleted entry leaves the preview: the display (spectra) and the text (results) no longer show it.
TEST_F(SaveLoadDlgTest, DeletingThePreviewedEntryClearsThePreview)
{
    // An empty group string is stored as the ungrouped entry, so Steel is listed at the top level.
    StoreSpectrum("Steel", "", Now(), 2);
    CSaveLoadDlg& spectra = Open();
    spectra.List()->setCurrentItem(ListItem(QStringLiteral("Steel")));
    ASSERT_EQ(spectra.Display()->GetSpectrumCount(), 2);
    SelectOnly({QStringLiteral("Steel")});
    // The yes confirms the deletion question; without it the entry would stay.
    m_prompt.Answer(true);
    static_cast<QPushButton*>(spectra.Control(CSaveLoadDlg::IdDelete))->click();
    ASSERT_TRUE(Stored().empty());
    EXPECT_EQ(spectra.Display()->GetSpectrumCount(), 0);
    // After the deletion the display holds no spectrum and its first name reads empty.
    EXPECT_EQ(spectra.Display()->GetSpectrumName(0), QString());

    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> result;
    result.SetTitle("Sample");
    result.SetSize(1);
    result[0].SetName("Fe");
    ASSERT_EQ(results.Save(result, false, false, false), ArchiveStatus::Ok);
    // Opening a second dialog destroys the first, so the spectra reference must not be used after
    // this.
    CSaveLoadDlg& texts = Open(CSaveLoadDlg::ResultKind);
    texts.List()->setCurrentItem(ListItem(QStringLiteral("Sample")));
    ASSERT_TRUE(texts.PreviewText()->toPlainText().contains(QStringLiteral("Sample")));
    SelectOnly({QStringLiteral("Sample")});
    m_prompt.Answer(true);
    static_cast<QPushButton*>(texts.Control(CSaveLoadDlg::IdDelete))->click();
    EXPECT_EQ(texts.PreviewText()->toPlainText(), QString());
}

// "none" is how the archives store no group (and a result of no method): the operator never reads it.
TEST_F(SaveLoadDlgTest, NoGroupIsNeverShownAsNone)
{
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    // One result with no group and one with group Brass; the empty group is stored as "none".
    for (const char* group : {"", "Brass"}) {
        CFileArray<CElementItem> result;
        result.SetTitle("Sample");
        result.SetGroup(group);
        result.SetSize(1);
        result[0].SetName("Fe");
        ASSERT_EQ(results.Save(result, false, false, false), ArchiveStatus::Ok);
    }
    CSaveLoadDlg& dialog = Open(CSaveLoadDlg::ResultKind);
    auto* groups = static_cast<QComboBox*>(dialog.Control(CSaveLoadDlg::IdGroup));
    QStringList offered;
    for (int i = 0; i < groups->count(); ++i)
        offered << groups->itemText(i);
    // The group list offers only real groups; "none" is left out.
    EXPECT_EQ(offered, QStringList{QStringLiteral("Brass")});
    dialog.List()->setCurrentItem(ListItem(QStringLiteral("Sample")));
    const QString text = dialog.PreviewText()->toPlainText();
    // The result of no group is previewed as a method "не задан", and "none" appears nowhere in
    // the text.
    EXPECT_TRUE(text.contains(QStringLiteral("Метод: не задан"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("none"))) << text.toStdString();
}

// Two entries share a title in different groups. Deleting inside .alloys must remove only that
// group's entry.
TEST_F(SaveLoadDlgTest, DeletingOneOfTwoSameTitledEntriesLeavesTheOtherGroupsEntry)
{
    StoreSpectrum("Steel", "alloys", 1000);
    StoreSpectrum("Steel", "checks", 2000);
    CSaveLoadDlg& dialog = Open();
    dialog.Tree()->setCurrentItem(TreeItem(QStringLiteral(".alloys")));
    SelectOnly({QStringLiteral("Steel")});

    // Declining the confirmation deletes nothing.
    m_prompt.Answer(false);
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdDelete))->click();
    EXPECT_EQ(Stored().size(), 2U);

    m_prompt.Answer(true);
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdDelete))->click();
    ASSERT_EQ(m_prompt.Questions().size(), 2U);
    // The confirmation lists each title on its own line after the heading.
    EXPECT_EQ(m_prompt.Questions()[1], "Подтвердите удаление спектров:\nSteel\n");
    EXPECT_EQ(Stored(), (Keys{CArchiveKey{"Steel", "checks", 2000}}));
    // Once its only entry is deleted, the group's folder leaves the tree.
    EXPECT_EQ(TreeItem(QStringLiteral(".alloys")), nullptr);
}

// The element list and coefficient matrix share the method title Brass and are stored ungrouped;
// they are deleted only once no method titled Brass remains in any group.
TEST_F(SaveLoadDlgTest, DeletingAMethodTakesItsCompanionsOnlyWhenNoMethodOfThatTitleIsLeft)
{
    CFileArchive<CMethodItem> methods;
    methods.SetName("CMethodArchive");
    CFileArchive<CElementItem> elements;
    elements.SetName("CElementArchive");
    CFileMatrixArchive<CRegrCoeffItem> coefficients;
    coefficients.SetName("CRegrCoeffArchive");
    for (const char* group : {"A", "B"}) {
        CFileArray<CMethodItem> method;
        method.SetTitle("Brass");
        method.SetGroup(group);
        method.SetSize(1);
        ASSERT_EQ(methods.Save(method, false, true, false), ArchiveStatus::Ok);
    }
    CFileArray<CElementItem> list;
    list.SetTitle("Brass");
    list.SetSize(2);
    ASSERT_EQ(elements.Save(list, false, true, true), ArchiveStatus::Ok);
    CFileMatrix<CRegrCoeffItem> matrix;
    matrix.SetTitle("Brass");
    ASSERT_EQ(coefficients.Save(matrix, false, true, true), ArchiveStatus::Ok);

    CSaveLoadDlg& dialog = Open(CSaveLoadDlg::MethodKind);
    // Each removal puts the tree in the group's folder, selects Brass in the list and confirms the
    // deletion question.
    auto remove = [&](const QString& group) {
        dialog.Tree()->setCurrentItem(TreeItem(group));
        SelectOnly({QStringLiteral("Brass")});
        m_prompt.Answer(true);
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdDelete))->click();
    };
    remove(QStringLiteral(".A"));
    CFileArray<CElementItem> found;
    EXPECT_EQ(elements.Load("Brass", found), ArchiveStatus::Ok);  // method B still uses it
    remove(QStringLiteral(".B"));
    // With method B gone too, no Brass method remains, so the shared element list and coefficients
    // are removed.
    EXPECT_EQ(elements.Load("Brass", found), ArchiveStatus::NotFound);
    CFileMatrix<CRegrCoeffItem> foundMatrix;
    EXPECT_EQ(coefficients.Load("Brass", foundMatrix), ArchiveStatus::NotFound);
    EXPECT_EQ(m_prompt.Questions().back(), "Подтвердите удаление методов:\nBrass\n");
}

// Drags of entries change only the group in the archive; every drop here leaves three entries and
// asks no question.
TEST_F(SaveLoadDlgTest, DraggingATreeEntryOntoAGroupOrTheRootMovesItInTheArchive)
{
    StoreSpectrum("Steel", "none", 1000);
    StoreSpectrum("Brass", "alloys", 1000);
    StoreSpectrum("Bronze", "old", 1000);
    CSaveLoadDlg& dialog = Open();
    ShowWide();
    CDragTreeCtrl* tree = dialog.Tree();

    // Only entries are dragged.
    EXPECT_FALSE(tree->BeginDrag(TreeItem(QStringLiteral(".alloys"))));
    EXPECT_FALSE(tree->BeginDrag(tree->topLevelItem(0)));

    ASSERT_TRUE(tree->BeginDrag(TreeItem(QStringLiteral("Steel"))));
    // The drag remembers its source group, here the stored "none" of an ungrouped entry.
    EXPECT_EQ(tree->DragGroup(), QStringLiteral("none"));
    DropOnTree(QStringLiteral(".alloys"), CDragTreeCtrl::kFromTree);
    EXPECT_TRUE(HasEntry("Steel", "alloys"));
    // A completed drop ends the drag state.
    EXPECT_FALSE(tree->IsDragging());

    // Onto an entry node, or onto the dragged node itself: nothing changes.
    tree->expandAll();
    ASSERT_TRUE(tree->BeginDrag(TreeItem(QStringLiteral("Brass"))));
    EXPECT_EQ(tree->DragGroup(), QStringLiteral("alloys"));
    DropOnTree(QStringLiteral("Bronze"), CDragTreeCtrl::kFromTree);
    ASSERT_TRUE(tree->BeginDrag(TreeItem(QStringLiteral("Brass"))));
    // Dropping an entry on itself is also ignored; Brass stays in alloys after both drops.
    DropOnTree(QStringLiteral("Brass"), CDragTreeCtrl::kFromTree);
    EXPECT_TRUE(HasEntry("Brass", "alloys"));

    // Onto the root: group "none".
    ASSERT_TRUE(tree->BeginDrag(TreeItem(QStringLiteral("Bronze"))));
    DropOnTree(QStringLiteral("Все"), CDragTreeCtrl::kFromTree);
    // The root stands for no group, so the entry is stored as "none".
    EXPECT_TRUE(HasEntry("Bronze", "none"));
    EXPECT_EQ(Stored().size(), 3U);
    EXPECT_TRUE(m_prompt.Questions().empty());
}

// Steel exists both in ab (time 1000) and in target (time 500), so moving ab's Steel into target
// collides.
TEST_F(SaveLoadDlgTest, DraggingListEntriesMovesEachFromItsOwnGroupAndAsksBeforeReplacing)
{
    StoreSpectrum("Steel", "ab", 1000);
    StoreSpectrum("Brass", "abc", 1000);
    StoreSpectrum("Steel", "target", 500);
    StoreSpectrum("Iron", "none", 1000);
    CSaveLoadDlg& dialog = Open();
    ShowWide();

    // Group ab lists group abc's entries too; each leaves its own group.
    dialog.Tree()->setCurrentItem(TreeItem(QStringLiteral(".ab")));
    SelectOnly({QStringLiteral("Steel"), QStringLiteral("Brass")});
    // Only one question is asked, for the colliding Steel; Brass moves without one.
    m_prompt.Answer(false);  // keep the Steel already in target
    DropOnTree(QStringLiteral(".target"), CDragTreeCtrl::kFromList);
    ASSERT_EQ(m_prompt.Questions().size(), 1U);
    EXPECT_EQ(m_prompt.Questions()[0], "Запись \"Steel\" в группе \"target\" уже есть. Заменить ?");
    EXPECT_TRUE(HasEntry("Steel", "ab"));
    EXPECT_TRUE(HasEntry("Brass", "target"));
    // Brass leaves its own group abc, though it was listed under ab.
    EXPECT_FALSE(HasEntry("Brass", "abc"));

    // At the top level: a group folder is a target, an entry is not.
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    SelectOnly({QStringLiteral("Iron")});
    // An entry in the list is no drop target; Iron stays in none.
    DropOnList(QStringLiteral("Iron"), CDragTreeCtrl::kFromList);
    EXPECT_TRUE(HasEntry("Iron", "none"));
    SelectOnly({QStringLiteral("Iron")});
    // A folder in the list is a target, so Iron moves into ab.
    DropOnList(QStringLiteral(".ab"), CDragTreeCtrl::kFromList);
    EXPECT_TRUE(HasEntry("Iron", "ab"));

    // ".." is no target.
    dialog.Tree()->setCurrentItem(TreeItem(QStringLiteral(".target")));
    SelectOnly({QStringLiteral("Brass")});
    DropOnList(QStringLiteral(".."), CDragTreeCtrl::kFromList);
    EXPECT_TRUE(HasEntry("Brass", "target"));

    // A tree entry dropped on a list folder.
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    QTreeWidgetItem* target = TreeItem(QStringLiteral(".target"));
    ASSERT_NE(target, nullptr);
    // Target now holds Brass and its own Steel; the assertion pins which child is dragged.
    ASSERT_EQ(target->child(0)->text(0), QStringLiteral("Brass"));
    ASSERT_TRUE(dialog.Tree()->BeginDrag(target->child(0)));
    // A drag from the tree is also accepted by a folder in the list.
    DropOnList(QStringLiteral(".ab"), CDragTreeCtrl::kFromTree);
    EXPECT_TRUE(HasEntry("Brass", "ab"));
    // Four entries throughout: moves never duplicate or lose an entry.
    EXPECT_EQ(Stored().size(), 4U);
}

TEST_F(SaveLoadDlgTest, MovingToANewGroupTakesAtMost31CharactersSoTheStoredGroupIsFoundAgain)
{
    StoreSpectrum("Steel", "none", 1000);
    CSaveLoadDlg& dialog = Open();
    SelectOnly({QStringLiteral("Steel")});
    const QString typed(40, QLatin1Char('g'));
    // A zero-delay single shot fires only once the modal new-group dialog's event loop is running,
    // so it finds that dialog as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* groupDialog = qobject_cast<CNewGroupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(groupDialog, nullptr);
        QTest::keyClicks(groupDialog->NameEdit(), typed);
        groupDialog->accept();
    });
    dialog.RunCommand(CSaveLoadDlg::kMoveToNewGroupCommand);
    // Forty characters typed give a group of the first 31, so storing never shortens a name behind
    // the dialog's back.
    EXPECT_TRUE(HasEntry("Steel", std::string(31, 'g')));
    // The tree shows the folder under the same 31-character name, so the moved entry is found
    // again.
    EXPECT_NE(TreeItem(QLatin1Char('.') + QString(31, QLatin1Char('g'))), nullptr);
}

TEST_F(SaveLoadDlgTest, ScreenshotOfTheBrowser)
{
    const std::int32_t now = Now();
    // The two-mode steel is stored two hours back, the other steel one hour back.
    StoreSpectrum("Сталь 12Х18Н10Т", "Стали", now - 7200, 2);
    StoreSpectrum("Сталь 08Х17", "Стали", now - 3600);
    StoreSpectrum("Латунь ЛС59", "Сплавы меди", now);
    StoreSpectrum("Контроль", "none", now);
    CSaveLoadDlg& dialog = Open();
    // "Дополнительно" is on so the screenshot shows the filter controls.
    static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdAdvanced))->click();
    dialog.resize(980, 640);
    dialog.show();
    QApplication::processEvents();
    QTreeWidgetItem* steels = TreeItem(QStringLiteral(".Стали"));
    ASSERT_NE(steels, nullptr);
    steels->setExpanded(true);
    dialog.Tree()->setCurrentItem(steels->child(1));
    QApplication::processEvents();
    // The selected child is the two-mode steel, since the display holds two spectra.
    EXPECT_EQ(dialog.Display()->GetSpectrumCount(), 2);

    const char* buildDir = std::getenv("TX_BUILD_DIR");
    // Artefacts go under TX_BUILD_DIR when set, otherwise under the working directory.
    const QString folder = QString::fromLocal8Bit(buildDir ? buildDir : ".") + QStringLiteral("/artefacts/shell");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QImage shot = dialog.grab().toImage();
    EXPECT_GT(shot.width(), 600);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/archive-browser.png")));
}

// The static text builders are checked directly, with no dialog open.
TEST_F(SaveLoadDlgTest, PreviewTextsOfMethodsModesAndTaskLists)
{
    CFileArray<CFiltersAndTargetsItem> filters;
    filters.SetSize(1);
    filters[0].SetMaterial("Cu");
    filters[0].m_dThickness = 0.05;
    CFileArray<CMeasureConditionsItem> modes;
    modes.SetSize(2);
    modes[0].m_nVoltage = 40;
    modes[0].m_nCurrent = 30;
    // Filter numbers count from 1, so 2 picks entry 1; a number past the end reads "нет".
    modes[0].m_nFilter = 2;  // entry 1 of the filter file
    modes[0].m_nLiveTime = 100;
    modes[1].m_nVoltage = 15;
    modes[1].m_nCurrent = 200;
    modes[1].m_nFilter = 3;  // past the file: no such filter
    modes[1].m_nLiveTime = 60;
    // Thickness is printed with three decimals, and each mode ends with CR LF.
    const std::string lines = Cp1251::FromUtf8("Напряжение 40 кВ, ток 30 µA, фильтр Cu:0.050mm, время 100 сек.\r\n"
                                               "Напряжение 15 кВ, ток 200 µA, фильтр нет, время 60 сек.\r\n");
    EXPECT_EQ(CSaveLoadDlg::ModesText(modes, filters), Cp1251::FromUtf8("Режимы измерения:\r\n") + lines);

    CFileArray<CMethodItem> method;
    method.SetSize(1);
    // Kind 2 appears in the text as the line "Регрессия".
    method[0].m_nKind = 2;
    method[0].m_nModeCount = 2;
    method[0].m_Modes[0] = modes[0];
    method[0].m_Modes[1] = modes[1];
    CFileArray<CElementItem> elements;
    elements.SetSize(2);
    elements[0].SetName("Fe");
    elements[1].SetName("SiO2");
    CFileArray<CStandardItem> standards;
    standards.SetSize(1);
    standards[0].SetName("CRM 1");
    // Element and standard names each end with a space, and sections are separated by an empty
    // line.
    EXPECT_EQ(CSaveLoadDlg::MethodText("Brass", method, elements, standards, filters),
              Cp1251::FromUtf8("Метод: Brass\r\nРегрессия\r\nРежимы измерения:\r\n") + lines
                  + Cp1251::FromUtf8("\r\nЭлементы:\r\nFe SiO2 \r\n\r\nСтандарты:\r\nCRM 1 "));

    CFileArray<CTaskItem> tasks;
    tasks.SetSize(2);
    tasks[0].SetSampleName("S1");
    tasks[0].SetMethodName("Brass");
    tasks[0].m_nPosition = 3;
    tasks[0].m_bStoreResult = 1;
    tasks[0].m_bPrint = 1;
    tasks[1].SetSampleName("S2");
    tasks[1].SetMethodName("Steel");
    tasks[1].m_nPosition = 4;
    // An empty task name reads "<noname>". The store and print flags add their phrases only when
    // set, so the second task's line ends at its position.
    EXPECT_EQ(Cp1251::ToUtf8(CSaveLoadDlg::TaskText("", tasks)),
              "Задача <noname>\r\n"
              "Проба: S1, Метод: Brass, Позиция: 3, Сохранить результат, Печатать результат\r\n"
              "Проба: S2, Метод: Steel, Позиция: 4\r\n");
}

// Steel and Brass are two hours old, Fresh ten minutes.
TEST_F(SaveLoadDlgTest, TheTreeAndTheGroupListFollowEveryFilterAndArchiveChange)
{
    const std::int32_t now = Now();
    StoreSpectrum("Steel", "none", now - 7200);
    StoreSpectrum("Brass", "alloys", now - 7200);
    StoreSpectrum("Fresh", "none", now - 600);
    CSaveLoadDlg& dialog = Open();
    static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdAdvanced))->click();
    // Nothing stored yet: both pickers stand at the opening time, a window that holds nothing.
    static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdDateFilter))->click();
    EXPECT_TRUE(ListedTitles().empty());

    // "За последние" and its hours filter the tree as well as the list.
    auto* lastHours = static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdLastHours));
    auto* hours = static_cast<QSpinBox*>(dialog.Control(CSaveLoadDlg::IdHours));
    // The hours are set first, so switching on "За последние" applies a three-hour window at once,
    // covering all three entries.
    hours->setValue(3);
    lastHours->click();
    EXPECT_EQ(ListedTitles(), (std::set<std::string>{"Steel", "Brass", "Fresh"}));
    hours->setValue(1);
    // One hour keeps only the ten-minute-old Fresh, in the tree as well as the list.
    EXPECT_EQ(ListedTitles(), (std::set<std::string>{"Fresh"}));
    lastHours->click();  // back to the empty window of the pickers
    EXPECT_TRUE(ListedTitles().empty());
    static_cast<QCheckBox*>(dialog.Control(CSaveLoadDlg::IdDateFilter))->click();

    // A group made by "Переместить в новую группу" is offered in the group list at once.
    auto* groups = static_cast<QComboBox*>(dialog.Control(CSaveLoadDlg::IdGroup));
    // findText returns -1 for a group not yet offered.
    EXPECT_EQ(groups->findText(QStringLiteral("checks")), -1);
    SelectOnly({QStringLiteral("Steel")});
    // Fires once the new-group dialog's modal loop is running, types the group name and accepts.
    QTimer::singleShot(0, [] {
        auto* groupDialog = qobject_cast<CNewGroupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(groupDialog, nullptr);
        QTest::keyClicks(groupDialog->NameEdit(), QStringLiteral("checks"));
        groupDialog->accept();
    });
    dialog.RunCommand(CSaveLoadDlg::kMoveToNewGroupCommand);
    ASSERT_TRUE(HasEntry("Steel", "checks"));
    // The new group is offered straight after the move, with no reopening.
    EXPECT_NE(groups->findText(QStringLiteral("checks")), -1);

    // A deleted entry's title leaves the name field, and a group left empty leaves the group list.
    dialog.Tree()->setCurrentItem(TreeItem(QStringLiteral(".alloys")));
    // Making Brass current puts its title in the name field, which the deletion must clear.
    dialog.List()->setCurrentItem(ListItem(QStringLiteral("Brass")));
    auto* title = static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle));
    EXPECT_EQ(title->text(), QStringLiteral("Brass"));
    m_prompt.Answer(true);
    static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdDelete))->click();
    EXPECT_FALSE(HasEntry("Brass", "alloys"));
    EXPECT_TRUE(title->text().isEmpty());
    // alloys had only Brass, so deleting it drops the group from the list.
    EXPECT_EQ(groups->findText(QStringLiteral("alloys")), -1);
}

// The same set, once opened from the archive and once about to be saved, must be drawn
// identically.
TEST_F(SaveLoadDlgTest, SavingPreviewsTheSetBeingSavedAsTheOpenPreviewShowsIt)
{
    // One set, once as the current data to be saved and once as a stored entry of the same title.
    CFileArray<CSpectrumItem> current;
    current.SetName(SharedFileNames::kMultiSpectrumFileArray);
    current.SetTitle(Cp1251::FromUtf8("Образец"));
    current.SetSize(2);
    for (int i = 0; i < 2; ++i) {
        current[i].m_nTube = 1;
        // Mode 0 runs at 40 kV and mode 1 at 15 kV.
        current[i].m_dVoltage = 40.0 - 25.0 * i;
        current[i].m_dCurrent = 20.0;
        current[i].m_dLiveTime = 100.0;
        current[i].m_dGain = 0.01;
        // A continuum with one peak a mode.
        for (int c = 0; c < CSpectrumItem::kChannels; ++c)
            current[i].m_fCounts[c] = static_cast<float>(50.0 + 4000.0 * std::exp(-0.5 * std::pow((c - 640 - 200 * i) / 8.0, 2)));
    }
    ASSERT_EQ(current.Save(), IoStatus::Ok);
    // The archived copy differs only by its "none" group, so both dialogs preview the same data.
    CFileArray<CSpectrumItem> stored = current;
    stored.SetGroup("none");
    ASSERT_EQ(m_spectra.Save(stored, false, true, false), ArchiveStatus::Ok);

    // What the display draws as the dialog comes up, before any event has been handled (the first
    // paint): its axes' labels and steps say where the set stands in the plot.
    struct Drawn {
        std::vector<QString> labels;
        double xStep = 0;
        double yStep = 0;
        bool operator==(const Drawn&) const = default;
    };
    // grab forces a paint, so the labels and tick steps read afterwards are the ones just drawn.
    const auto draw = [](CEsp* display) {
        display->grab();
        return Drawn{display->LastLabels(), display->XTickStep(), display->YTickStep()};
    };
    Drawn empty, opened, saved;
    // Inside open mode's exec the display is captured once empty and once with Образец selected.
    // The driver never closes the dialog.
    CSaveLoadDlg::SetTestDriver([&](CSaveLoadDlg& dialog) {
        empty = draw(dialog.Display());
        const auto found = dialog.List()->findItems(QStringLiteral("Образец"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        dialog.List()->setCurrentItem(found.front());
        opened = draw(dialog.Display());
        EXPECT_EQ(dialog.Display()->GetSpectrumCount(), 2);
    });
    {
        CSaveLoadDlg dialog;
        dialog.exec();
    }
    // If selecting the entry changed nothing drawn, the later equality would prove nothing.
    ASSERT_FALSE(opened == empty) << "the open preview shows the set";

    const char* buildDir = std::getenv("TX_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(buildDir ? buildDir : ".") + QStringLiteral("/artefacts/shell");
    ASSERT_TRUE(QDir().mkpath(folder));
    CSaveLoadDlg::SetTestDriver([&](CSaveLoadDlg& dialog) {
        // Captured as save mode comes up, before any selection, so it is the dialog's own preview
        // of the set being saved.
        saved = draw(dialog.Display());
        EXPECT_EQ(dialog.Display()->GetSpectrumCount(), 2);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().toImage().save(folder + QStringLiteral("/archive-browser-saving.png")));
    });
    CSaveLoadDlg saving;
    saving.SetMode(CSaveLoadDlg::SaveMode);
    saving.SetTitle(Cp1251::FromUtf8("Образец"));
    saving.exec();
    // Equal labels and tick steps mean the same spectra and the same axis scaling in both modes.
    EXPECT_TRUE(saved == opened) << "the save preview shows the same set, scaled the same way";
}

// An archive whose end is no whole record (an append cut short, foreign bytes): the browser lists what
// it could read and names the archive once, however often the list is filled again.
TEST_F(SaveLoadDlgTest, ADamagedArchiveIsListedUpToTheDamageAndNamedOnce)
{
    const std::int32_t now = Now();
    StoreSpectrum("Steel", "none", now);
    {
        // Appending in binary leaves the stored record intact and adds bytes that form no record.
        std::ofstream tail(m_folder / "CSpectrumArchive.sav", std::ios::binary | std::ios::app);
        tail << "not a spectrum";
    }
    CSaveLoadDlg& dialog = Open();
    auto* hours = dialog.findChild<QSpinBox*>();
    ASSERT_NE(hours, nullptr);
    // The dialog's first spin box is bumped so the list is filled a second time; the single notice
    // shows the damage is reported once, not on each fill.
    hours->setValue(hours->value() + 1);  // the list is filled again
    EXPECT_EQ(ListedTitles(), std::set<std::string>{"Steel"});
    ASSERT_EQ(m_prompt.Notices().size(), 1u);
    // rfind from position 0 checks the notice starts with this text, whatever details follow.
    EXPECT_EQ(m_prompt.Notices()[0].rfind("Архив прочитан не полностью. CSpectrumArchive.sav: архив повреждён", 0), 0u)
        << m_prompt.Notices()[0];
}
