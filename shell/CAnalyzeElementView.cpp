#include "shell/CAnalyzeElementView.h"

#include "controls/CElementTableCtrl.h"
#include "controls/CEsp.h"
#include "controls/CPeriodicTableDlg.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "platform/Prompt.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CElementGrid.h"
#include "shell/CHtmlReport.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CTaskGrid.h"
#include "shell/CServerWatch.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

void Post(unsigned msg)
{
    CPostOffice().PostToAll(msg, 0, 0, false, 15);
}

constexpr const char* kModeError = "Ошибка текущего режима измерения спектра";

}  // namespace

CAnalyzeElementView::CAnalyzeElementView(QWidget* parent) : CView(parent)
{
    QFont tabFont(QStringLiteral("Arial"));
    tabFont.setPointSizeF(8.5);
    setFont(tabFont);

    m_pTabs = new QTabBar(this);
    m_pTabs->setObjectName(QStringLiteral("1118"));
    m_pTabs->setFont(tabFont);
    m_pTable = new CElementTableCtrl(this);
    m_pTable->setObjectName(QStringLiteral("1119"));
    m_pGrid = new CElementGrid(this);
    m_pGrid->setObjectName(QStringLiteral("1015"));
    m_pTasks = new CTaskGrid(this);
    m_pTasks->setObjectName(QStringLiteral("1016"));
    m_pTasks->hide();
    m_pGrid->hide();

    connect(m_pTabs, &QTabBar::currentChanged, this, &CAnalyzeElementView::SelectTab);
    // The table's selection is the element list; its middle button marks the element in the display.
    connect(m_pTable, &CElementTableCtrl::SelectionChanged, m_pGrid, &CElementGrid::SetElementSymbols);
    connect(m_pTable, &CElementTableCtrl::MarkersRequested, this, [this](const QString& symbol) {
        if (CEsp* display = m_pGrid->Display(); display && !symbol.isEmpty())
            display->ToggleKlmElement(symbol);
    });
    RegisterMessages();
    RegisterCommands();
}

void CAnalyzeElementView::RegisterMessages()
{
    auto on = [this](unsigned msg, auto handler) {
        BusReceivers::Handle(this, msg, [handler](std::int32_t w, std::int32_t l) {
            handler(w, l);
            return 0;
        });
    };
    on(tqEspRoiListChangedMsg, [this](std::int32_t, std::int32_t) { m_pGrid->TakeRoisFromDisplay(); });
    on(tqShellElementListChangedMsg, [this](std::int32_t, std::int32_t) { m_pGrid->ReloadRecords(); });
    on(tqSaveDataMsg, [this](std::int32_t, std::int32_t) {
        m_pGrid->SaveData();
        m_pTasks->Save();
    });
    on(tqLoadDataMsg, [this](std::int32_t, std::int32_t) {
        m_pGrid->LoadData();
        m_pTasks->Load();
    });
    // A saved method may have a new name: the method lists of the tasks show it.
    on(tqMethodSaveMsg, [this](std::int32_t, std::int32_t) { m_pTasks->Refresh(); });
    on(tqSaveTaskPositionAndDiafragmaMsg, [this](std::int32_t w, std::int32_t l) {
        const auto bits = static_cast<std::uint32_t>(l);
        m_pTasks->AddStageTask(w, static_cast<int>(bits & 0xFFFFu), static_cast<int>(bits >> 16));
    });
    on(tqCalcConcDoneMsg, [this](std::int32_t, std::int32_t) { m_pGrid->LoadData(); });
    // Regions placed before there was a spectrum are found in the first one, once the spectrum view
    // (a receiver of the same message) has loaded it; a spectrum still being measured keeps them
    // waiting for the whole one.
    on(tqMultiSpectrumChangedMsg, [this](std::int32_t, std::int32_t) {
        if (!m_pGrid->HasProvisionalEdges())
            return;
        QTimer::singleShot(0, this, [this] {
            CMainFrame* frame = m_pMainWindow ? m_pMainWindow.data()
                                : CTellarixApp::Instance() ? CTellarixApp::Instance()->MainFrame() : nullptr;
            const bool measuring = frame && frame->MeasureBarBody() && frame->MeasureBarBody()->IsRunning();
            m_pGrid->RefindProvisionalEdges(!measuring);
        });
    });
    on(tqCalcEnergyCalibrChangedRoiMsg, [this](std::int32_t w, std::int32_t) {
        if (w == -1)
            Prompt::Error("Ошибка при проведении калибровки по энергии");
        else
            m_pGrid->RecalcPeakBounds();
    });
    on(tqSetCurrConditionMsg, [](std::int32_t w, std::int32_t) {
        if (w == -1)
            Prompt::Error(kModeError);
    });
    on(tqSetCountConditionMsg, [this](std::int32_t w, std::int32_t) {
        if (w >= 1)
            m_pGrid->SetModeCount(w);
        else
            Prompt::Error(kModeError);
    });
    on(tqChangedDeviceConfigurationMsg, [this](std::int32_t, std::int32_t) { m_pGrid->TakeDetector(); });
    on(tqSetShellWndHandleMsg, [this](std::int32_t, std::int32_t l) {
        CTellarixApp* app = CTellarixApp::Instance();
        m_pMainWindow = app ? app->WindowFromToken(l) : nullptr;
    });
    on(tqCalcOptimalConditionsDoneMsg, [this](std::int32_t w, std::int32_t) { OnOptimalConditionsDone(w); });
    on(tqSelectedRoiChangedMsg, [this](std::int32_t w, std::int32_t) {
        m_pGrid->SetSelectedCol(w == -1 ? -1 : w + 1);
    });
}

void CAnalyzeElementView::OnInitialUpdate()
{
    m_pTabs->addTab(QStringLiteral("Таблица"));
    m_pTabs->addTab(QStringLiteral("Список"));
    m_pTabs->addTab(QStringLiteral("Задачи"));
    m_pTabs->setCurrentIndex(kTabTable);
    m_pGrid->Initialize(FindDisplay());
    m_pTasks->Layout();
    m_pTable->AttachElementList(m_pGrid);
    LayOutChildren(width(), height());
    m_pTabs->show();
    m_pTable->show();
    m_pTable->SetCellSize(m_pTable->CellSizeFor(font()));
    LayOutChildren(width(), std::min(height(), TopRowHeight()));
    FitTopRow(false);
    m_pGrid->hide();
    m_pTasks->hide();
    m_pTable->CreateScrollBar();
    // The lower pane makes its display in its own initial update, which runs after this one.
    if (!m_pGrid->Display())
        QTimer::singleShot(0, this, &CAnalyzeElementView::AttachDisplay);
}

CEsp* CAnalyzeElementView::FindDisplay() const
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || splitter->count() < 2)
        return nullptr;
    QWidget* lower = splitter->widget(1);
    return lower ? lower->findChild<CEsp*>() : nullptr;
}

void CAnalyzeElementView::AttachDisplay()
{
    if (m_pGrid->Display())
        return;
    if (CEsp* display = FindDisplay()) {
        m_pGrid->SetDisplay(display);
        m_pGrid->LoadData();
    }
}

void CAnalyzeElementView::SelectTab(int tab)
{
    if (m_pTabs->currentIndex() != tab) {
        m_pTabs->setCurrentIndex(tab);  // comes back here through the tab bar's signal
        return;
    }
    m_pTable->setVisible(tab == kTabTable);
    m_pGrid->setVisible(tab == kTabList);
    m_pTasks->setVisible(tab == kTabTasks);
}

void CAnalyzeElementView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    int cy = event->size().height();
    const int top = TopRowHeight();
    if (cy > top) {
        if (auto* splitter = qobject_cast<QSplitter*>(parentWidget()); splitter && splitter->indexOf(this) == 0) {
            setMinimumHeight(kTopRowMinimum);
            // The splitter is laying out right now; its rows are set again once it is done.
            QTimer::singleShot(0, this, [this] { FitTopRow(true); });
        }
        cy = top;
    }
    LayOutChildren(event->size().width(), cy);
}

int CAnalyzeElementView::TabHeight() const
{
    return std::max(kTabHeight, m_pTabs->count() > 0 ? m_pTabs->sizeHint().height() : 0);
}

int CAnalyzeElementView::TopRowHeight() const
{
    // More than the usual row when a large font makes the table's nine rows higher.
    const int rows = CPeriodicTableLayout::kRows * m_pTable->Layout().GetCellSize().height();
    return std::max(kTopRowHeight, TabHeight() + rows);
}

void CAnalyzeElementView::FitTopRow(bool onlyShrink)
{
    auto* owner = qobject_cast<QSplitter*>(parentWidget());
    QList<int> sizes = owner ? owner->sizes() : QList<int>();
    const int top = TopRowHeight();
    if (sizes.size() < 2 || owner->indexOf(this) != 0 || sizes[0] == top || (onlyShrink && sizes[0] < top))
        return;
    sizes[1] = std::max(sizes[1] + sizes[0] - top, 0);
    sizes[0] = top;
    owner->setSizes(sizes);
}

void CAnalyzeElementView::LayOutChildren(int cx, int cy)
{
    const int tabs = TabHeight();
    m_pTabs->setGeometry(0, 0, cx, tabs);
    const QRect below(0, tabs, cx, std::max(cy - tabs, 0));
    m_pTable->setGeometry(below);
    m_pGrid->setGeometry(below);
    m_pTasks->setGeometry(below);
}

void CAnalyzeElementView::AskModel(const char* question, bool defaultNo, const char* request, const char* changed)
{
    CMainFrame* frame = m_pMainWindow.data();
    if (!frame)
        return;
    if (!(defaultNo ? CMainFrame::AskYesNo(question) : CMainFrame::AskYesNoDefYes(question)))
        return;
    if (CMeasureBar* bar = frame->MeasureBarBody())
        bar->StoreCurrentMethod();  // saves the bar's method file
    CTellarixApp::AskServer(request, 0, 0, changed, CServerWatch::Wait::None);
}

void CAnalyzeElementView::RequestOptimalConditions()
{
    // The server reads the method and the element list from their files and writes the proposed modes
    // into the method: it works on what the operator sees, and the bar's other settings come back.
    if (CMainFrame* frame = m_pMainWindow.data(); frame && frame->MeasureBarBody())
        frame->MeasureBarBody()->StoreCurrentMethod();
    CPostOffice().SendToAll(tqSaveDataMsg, 0, 0, false, 1);
    CTellarixApp::AskServer("tqCalcOptimalConditionsMsg", 0, 0, "tqCalcOptimalConditionsDoneMsg");
}

std::string CAnalyzeElementView::OptimalConditionsMissing(std::int32_t answer)
{
    CFileArray<CMethodItem> method;
    method.SetName(SharedFileNames::kMethodFileArray);
    if (answer == 0 && IsLoaded(method.Load()) && method.GetSize() > 0 && std::as_const(method)[0].m_nModeCount > 0)
        return {};
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    if (IsLoaded(elements.Load())) {
        if (elements.GetSize() == 0)
            return "Оптимальные условия не вычислены: список элементов пуст. Выберите элементы в таблице; "
                   "режимы измерения не изменены.";
        // The server models the sample from its composition: with no concentration there is nothing to
        // excite, and no condition is proposed.
        bool composed = false;
        for (int i = 0; i < elements.GetSize(); ++i)
            composed = composed || std::as_const(elements)[i].m_dConcentration > 0.0;
        if (!composed)
            return "Оптимальные условия не вычислены: концентрации элементов списка не заданы. Вычислите "
                   "концентрации (\"Анализ/Вычислить/Вычислить концентрацию\") или введите их; режимы "
                   "измерения не изменены.";
    }
    return "Оптимальные условия не найдены для элементов списка: режимы измерения не изменены.";
}

void CAnalyzeElementView::OnOptimalConditionsDone(std::int32_t answer)
{
    if (answer == MessageTable::OptimalConditionsCancelled)
        return;  // the operator cancelled in the server's dialog: nothing was written
    // A job that proposed no mode leaves a method without modes: the bar keeps its own and says why.
    if (const std::string missing = OptimalConditionsMissing(answer); !missing.empty()) {
        Prompt::Info(missing);
        return;
    }
    if (CMainFrame* frame = m_pMainWindow.data(); frame && frame->MeasureBarBody()) {
        CMeasureBar* bar = frame->MeasureBarBody();
        bar->ReloadMethod();
        m_pGrid->SetModeCount(bar->Grid()->GetModeCount());
    }
    m_pGrid->LoadData();
    OnCommand(ShellCmd::SpectrumModelAsked);
}

void CAnalyzeElementView::PeriodicTableSelection()
{
    CPeriodicTableDlg dialog(this);
    dialog.SetText(m_pGrid->GetElementSymbols());
    if (dialog.exec() == QDialog::Accepted)
        m_pGrid->SetElementSymbols(dialog.GetText());
}

void CAnalyzeElementView::OpenTaskList()
{
    CSaveLoadDlg dialog(this);
    dialog.SetMode(CSaveLoadDlg::OpenMode);
    dialog.SetKind(CSaveLoadDlg::TaskKind);
    const int result = dialog.exec();
    if (result != CSaveLoadDlg::kOpenResult && result != CSaveLoadDlg::kSecondResult)
        return;
    if (dialog.SelectedNames().empty() || dialog.SelectedNames().front().empty())
        return;
    // The browser speaks the archive's CP1251; the task grid takes UTF-8.
    m_pTasks->LoadTaskList(Cp1251::ToUtf8(dialog.SelectedNames().front()), Cp1251::ToUtf8(dialog.GetGroup()));
}

void CAnalyzeElementView::SaveTaskList()
{
    CSaveLoadDlg dialog(this);
    dialog.SetMode(CSaveLoadDlg::SaveMode);
    dialog.SetKind(CSaveLoadDlg::TaskKind);
    dialog.SetTitle("");
    const int result = dialog.exec();
    if (result != CSaveLoadDlg::kOpenResult && result != CSaveLoadDlg::kSecondResult)
        return;
    if (dialog.GetTitle().empty())
        return;
    m_pTasks->SaveTaskListAs(Cp1251::ToUtf8(dialog.GetTitle()), Cp1251::ToUtf8(dialog.GetGroup()));
}

void CAnalyzeElementView::WriteHtmlReport()
{
    CMainFrame* frame = m_pMainWindow.data();
    if (frame && !CMainFrame::AskYesNoDefYes("Создать HTML отчет?"))
        return;
    // The modes of the report are the measurement bar's current ones, its method that of the last
    // measurement.
    CFileArray<CMeasureConditionsItem> modes;
    std::string method;
    if (CMeasureBar* bar = frame ? frame->MeasureBarBody() : nullptr) {
        const int n = bar->Grid()->GetModeCount();
        modes.SetSize(n);
        for (int i = 0; i < n; ++i)
            modes[i] = bar->Grid()->Mode(i);
        method = bar->ResultMethod();
    }
    const CHtmlReport::Outcome outcome =
        CHtmlReport::CreateAnalysisReport(DataFolder::Path(), m_pGrid->Display(), modes, method);
    const std::string notice =
        CHtmlReport::OperatorNotice(outcome, DataFolder::Path() / CHtmlReport::kFileName);
    if (!outcome.written)
        Prompt::Error(notice);
    else if (!notice.empty())
        Prompt::Info(notice);
}

void CAnalyzeElementView::RegisterCommands()
{
    using namespace ShellCmd;
    CCommandMap& c = Commands();
    // tqMath announces the found elements' windows last.
    const auto searchPeaks = [] {
        CTellarixApp::AskServer("tqPeaksSearchAndIdentificationMsg", 0, 0, "tqCalcEnergyCalibrChangedRoiMsg",
                                CServerWatch::Wait::None);
    };
    c.Add(PeakSearch, searchPeaks);
    c.Add(Search, [searchPeaks] {
        if (CMainFrame::AskYesNoDefYes("Выполнить поиск и идентификацию пиков?"))
            searchPeaks();
   });
    c.Add(SpectrumModelAsked, [this] {
        // The model comes back as the contour: the measured spectrum stays where it is.
        AskModel("Вычислить модель спектра?", true, "tqCalcSpectrumModelMsg", "tqMultiOverlayChangedMsg");
    });
    c.Add(PrimaryModel, [this] {
        AskModel("Вычислить модель первичного спектра?", false, "tqCalcLensTransmissionMsg", "tqMultiOverlayChangedMsg");
    });
    c.Add(OptimalConditions, [this] { RequestOptimalConditions(); });
    c.Add(VideoWindow, [] { Post(tqShowVideoWindowMsg); });
    c.Add(PeriodicTable, [this] { PeriodicTableSelection(); });
    c.Add(OpenTasks, [this] { OpenTaskList(); });
    c.Add(SaveTasks, [this] { SaveTaskList(); });
    c.Add(HtmlReport, [this] { WriteHtmlReport(); });
    c.Add(NewTaskList, [this] {
        if (CMainFrame::AskYesNoDefYes("Очистить список задач?"))
            m_pTasks->ClearTasks();
    });
}
