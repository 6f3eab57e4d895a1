// The operator's walk on a real desktop: the README's first measurement with the real tqMath and the
// simulated device, a task list run from the Result window, then every menu item of the Analysis, Result
// and Regression windows chosen once. Each item's outcome (a dialog, a question, a message, a file
// written, a window brought forward, a check mark) is written to artefacts/walk/menu-walk.txt; an item
// that shows nothing is marked there for review. Questions are answered No, dialogs cancelled, so the walk
// changes nothing an item would first ask about. Pictures of the screen go beside it.
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CTaskItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CChildFrame.h"
#include "shell/CCmdUI.h"
#include "shell/CElementGrid.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CommandIds.h"
#include "InProcessShellRun.h"
#include "WmWindow.h"
#include "support/ElementCells.h"
#include "support/MeasurableMode.h"
#include "windows/CResultDataView.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Every item shows something: the walk waits for it as long as only a hang would take.
constexpr int kItemEffectMs = 60000;

class OperatorWalkTest : public InProcessShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqMath", "tqDevice"}));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        artefacts = dir.filePath(QStringLiteral("walk"));
        ASSERT_TRUE(QDir().mkpath(artefacts));
        // Step 2: the tube described once on the device sheet (Rh, 5 to 50 kV, 20 to 1000 uA).
        CFileArray<CTubeItem> tubes;
        tubes.SetName(SharedFileNames::kTubeArray);
        tubes.SetSize(1);
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
        // The task list the Analysis window's "Задачи" tab holds from an earlier session: two samples,
        // each result to the Result window.
        CFileArray<CTaskItem> tasks;
        tasks.SetName(SharedFileNames::kTaskFileArray);
        tasks.SetSize(2);
        for (int i = 0; i < 2; ++i) {
            tasks[i].SetSampleName("Task" + std::to_string(i + 1));
            tasks[i].m_nRepeat = 1;
            tasks[i].m_bPrint = 1;
        }
        ASSERT_EQ(tasks.Save(), IoStatus::Ok);
        ::setenv("TQDEVICE_SAMPLE", "Fe=70;Cr=18;Ni=10;Mn=2", 1);
        ::setenv("TQDEVICE_SPEED", "20", 1);
        ::setenv("TQDEVICE_SEED", "5", 1);
        // Printing items find no print service rather than the machine's printer.
        ::setenv("CUPS_SERVER", qPrintable(dir.filePath(QStringLiteral("no-cups.sock"))), 1);
    }

    void TearDown() override
    {
        InProcessShellRun::TearDown();
        ::unsetenv("CUPS_SERVER");
    }

    // The whole screen as the window manager shows it.
    bool Shoot(const QString& name) const
    {
        QApplication::processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return !image.isNull() && image.save(artefacts + QLatin1Char('/') + name, "PNG");
    }

    // The data folder's files with their sizes and times, to tell what an item wrote. The device's
    // live state is left out: its status window has it written twice a second whatever is chosen.
    std::map<QString, QString> Files() const
    {
        std::map<QString, QString> files;
        for (const QFileInfo& f : QDir(data).entryInfoList(QDir::Files))
            if (!f.fileName().startsWith(QString::fromLatin1(SharedFileNames::kDeviceStatusFileArray.data(),
                                                             SharedFileNames::kDeviceStatusFileArray.size())))
                files[f.fileName()] = QStringLiteral("%1@%2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
        return files;
    }

    static QSet<QWidget*> ShownWindows()
    {
        QSet<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w))
                shown.insert(w);
        return shown;
    }

    struct Item {
        QString path;
        QAction* action;
    };

    static void Leaves(const QList<QAction*>& actions, const QString& prefix, QList<Item>& out)
    {
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            if (QMenu* m = a->menu()) {
                Leaves(m->actions(), prefix + m->title().remove(QLatin1Char('&')) + QLatin1Char('/'), out);
                continue;
            }
            out.push_back({prefix + a->text().remove(QLatin1Char('&')), a});
        }
    }

    // Chooses the item as the operator does and says what came of it; view is the command that brings
    // the walked window forward (choosing it there keeps the window in front).
    QString Choose(const QString& window, int view, const Item& item)
    {
        frame->UpdateMenuStates();
        if (!item.action->isEnabled())
            return QStringLiteral("disabled");
        const std::size_t questions = prompt.Questions().size();
        const std::size_t notices = prompt.Notices().size();
        const auto files = Files();
        const QSet<QWidget*> shown = ShownWindows();
        const bool checked = item.action->isChecked();
        const QString active = frame->ActiveChild() ? frame->ActiveChild()->windowTitle() : QString();
        QStringList dialogs;
        // A dialog the item opens runs its own event loop: it is pictured once the window manager has
        // activated, framed and sized it, and cancelled.
        QTimer watcher;
        watcher.setInterval(50);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow() || !SettledOnDesktop(*dialog))
                return;
            const QString picture = QStringLiteral("dialog-%1-%2.png").arg(window).arg(item.action->data().toInt());
            Shoot(picture);
            dialogs << QStringLiteral("dialog \"%1\" (%2x%3, %4)")
                           .arg(dialog->windowTitle())
                           .arg(dialog->width())
                           .arg(dialog->height())
                           .arg(picture);
            dialog->reject();
        });
        watcher.start();
        item.action->trigger();
        QStringList effects;
        const auto look = [&] {
            effects = dialogs;
            const auto q = prompt.Questions();
            for (std::size_t i = questions; i < q.size(); ++i)
                effects << QStringLiteral("question \"%1\" (answered No)").arg(QString::fromStdString(q[i]));
            const auto n = prompt.Notices();
            for (std::size_t i = notices; i < n.size(); ++i)
                effects << QStringLiteral("message \"%1\"").arg(QString::fromStdString(n[i]));
            for (const auto& [name, stamp] : Files())
                if (!files.count(name) || files.at(name) != stamp)
                    effects << QStringLiteral("wrote %1").arg(name);
            for (QWidget* w : ShownWindows() - shown)
                effects << QStringLiteral("window \"%1\"").arg(w->windowTitle());
            if (item.action->isCheckable() && item.action->isChecked() != checked)
                effects << QString::fromLatin1(checked ? "unchecked" : "checked");
            const QString now = frame->ActiveChild() ? frame->ActiveChild()->windowTitle() : QString();
            if (now != active)
                effects << QStringLiteral("brought \"%1\" forward").arg(now);
            else if (item.action->data().toInt() == view && !now.isEmpty())
                effects << QStringLiteral("kept \"%1\" in front").arg(now);
            return !effects.isEmpty() && !QApplication::activeModalWidget();
        };
        (void)QTest::qWaitFor(look, kItemEffectMs);
        watcher.stop();
        for (QWidget* w : ShownWindows() - shown)
            if (w != frame)
                w->close();
        if (!effects.isEmpty())
            return effects.join(QStringLiteral("; "));
        // What the screen shows then, another program's window included.
        const QString picture = QStringLiteral("nothing-%1-%2.png").arg(window).arg(item.action->data().toInt());
        Shoot(picture);
        return QStringLiteral("NOTHING SHOWN (%1)").arg(picture);
    }

    std::string Said() const
    {
        std::string said;
        for (const std::string& q : prompt.Questions())
            said += "question \"" + q + "\" ";
        for (const std::string& n : prompt.Notices())
            said += "message \"" + n + "\" ";
        return said;
    }

    QString artefacts;
    CMainFrame* frame = nullptr;
};

TEST_F(OperatorWalkTest, FirstMeasurementTaskRunAndEveryMenuItemOfTheThreeWindows)
{
    ASSERT_NO_FATAL_FAILURE(StartShell());
    frame = app->MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 60000));
    CMeasureBar* bar = frame->MeasureBarBody();
    auto* elementView = frame->findChild<CAnalyzeElementView*>();
    ASSERT_TRUE(bar && elementView);

    // Step 3: the mode into the grid of "Набор 1", the sample name, "Печатать результат".
    CMeasureConditionsItem mode = MeasurableMode();
    int one = 1;
    bar->Grid()->SetModes(one, &mode);
    bar->SetSampleName(QStringLiteral("Сталь"));
    bar->SetStorage(false, true, false);
    // Step 4: Cr, Mn, Fe and Ni Ctrl-clicked in the element table.
    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewAnalysis));
    for (const char* symbol : {"Cr", "Mn", "Fe", "Ni"})
        CtrlClickElement(*elementView->ElementTable(), QLatin1String(symbol));
    ASSERT_TRUE(QTest::qWaitFor([&] { return elementView->ElementGrid()->GetElementSymbols() == "Cr;Mn;Fe;Ni;"; }, 60000))
        << elementView->ElementGrid()->GetElementSymbols().toStdString();
    // Step 5: "Пуск", "Да".
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    CFileArchive<CElementItem> selection;
    selection.SetName("CSelectResultArchive");
    CFileArray<CElementItem> result;
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection.Load(Cp1251::FromUtf8("Сталь"), result) == ArchiveStatus::Ok; },
                                90000))
        << "no result stored";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->IsBusy(); }, 60000));
    // Step 6: the concentrations.
    std::map<std::string, double> got;
    for (int i = 0; i < result.GetSize(); ++i)
        got[result[i].GetSymbol()] = result[i].m_dConcentration;
    std::printf("first measurement: Cr %.2f, Mn %.2f, Fe %.2f, Ni %.2f %%\n", got["Cr"], got["Mn"], got["Fe"], got["Ni"]);
    for (const auto& [symbol, percent] : std::map<std::string, double>{{"Cr", 18}, {"Mn", 2}, {"Fe", 70}, {"Ni", 10}})
        EXPECT_NEAR(got[symbol], percent, 0.1 * percent) << symbol;
    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewAnalysis));
    EXPECT_TRUE(Shoot(QStringLiteral("analysis-after-measurement.png")));

    // Step 7 and the task list: the Result window lists "Сталь"; its "Пуск" runs two more samples.
    auto* results = frame->findChild<CResultDataView*>();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewResult));
    {
        CCmdUI ui;
        QObject* to = frame->UpdateCommand(ShellCmd::Start, ui);
        std::printf("Пуск in the Result window goes to %s, active %s\n", to ? to->metaObject()->className() : "nobody",
                    frame->ActiveChild() ? qPrintable(frame->ActiveChild()->windowTitle()) : "-");
    }
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->IsBusy(); }, 60000)) << "no series; said: " << Said();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->Keys().size() == 3 && !bar->IsBusy(); }, 90000))
        << results->Keys().size() << " results listed; said: " << Said();
    EXPECT_TRUE(Shoot(QStringLiteral("result-after-task-run.png")));

    // Every menu item of the three windows.
    QFile report(artefacts + QStringLiteral("/menu-walk.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const std::pair<const char*, int> windows[] = {
        {"analysis", ShellCmd::ViewAnalysis}, {"result", ShellCmd::ViewResult}, {"regression", ShellCmd::ViewRegression}};
    int nothing = 0;
    for (const auto& [window, view] : windows) {
        ASSERT_TRUE(frame->runCommand(view));
        QApplication::processEvents();
        QList<Item> items;
        Leaves(frame->menuBar()->actions(), QString(), items);
        for (const Item& listed : items) {
            // The walk stays in its window: items that bring another forward are brought back after,
            // and the item is looked up again on the menu bar then shown.
            ASSERT_TRUE(frame->runCommand(view));
            QApplication::processEvents();
            QList<Item> now;
            Leaves(frame->menuBar()->actions(), QString(), now);
            const auto found = std::find_if(now.begin(), now.end(), [&](const Item& i) { return i.path == listed.path; });
            ASSERT_NE(found, now.end()) << listed.path.toStdString();
            const Item& item = *found;
            const QString outcome = Choose(QLatin1String(window), view, item);
            const QString line = QStringLiteral("%1 | %2 | %3 | %4\n")
                                     .arg(QLatin1String(window), item.path)
                                     .arg(item.action->data().toInt())
                                     .arg(outcome);
            std::printf("%s", line.toUtf8().constData());
            report.write(line.toUtf8());
            nothing += outcome.startsWith(QLatin1String("NOTHING SHOWN")) ? 1 : 0;
        }
    }
    EXPECT_EQ(nothing, 0) << "menu items that showed nothing: see menu-walk.txt";
    // The archive browser saving the measured set, as the operator sees its preview.
    EXPECT_TRUE(QFile::copy(artefacts + QStringLiteral("/dialog-analysis-32919.png"), artefacts + QStringLiteral("/save-preview.png")));
    report.close();
    for (const QString& name : QDir(artefacts).entryList(QDir::Files))
        EXPECT_TRUE(KeepArtefact(artefacts + QLatin1Char('/') + name, QStringLiteral("walk/") + name)) << name.toStdString();
    // The shell is still there and answers.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->runCommand(ShellCmd::ViewAnalysis));
}

} // namespace
