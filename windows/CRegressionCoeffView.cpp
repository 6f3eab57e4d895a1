#include "windows/CRegressionCoeffView.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "platform/Cp1251.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CMeasureBar.h"
#include "shell/CMainFrame.h"
#include "shell/CShellPrompt.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"
#include "windows/CRegressionGrid.h"
#include "windows/RegressionTabFont.h"

#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>

#include <algorithm>
#include <functional>
#include <string>

namespace {

constexpr int kShellOnly = 1;

} // namespace

CRegressionCoeffView::CRegressionCoeffView(QWidget* parent) : CView(parent)
{
    m_tabs = new QTabBar(this);
    m_tabs->setProperty("controlId", 1024);
    m_tabs->setFont(RegressionTabFont());
    m_tabs->setExpanding(false);
    m_grid = new CRegressionGrid(this);
    m_grid->setProperty("controlId", 1017);
    connect(m_tabs, &QTabBar::currentChanged, this, &CRegressionCoeffView::OnTabChanged);
    RegisterMessages();
    RegisterCommands();
}

void CRegressionCoeffView::OnInitialUpdate()
{
    {
        const QSignalBlocker block(m_tabs);
        for (const char* text : {"Концентрация", "Интенсивность", "Вес", "Линейный коэфф.", "Квадратичный коэфф."})
            m_tabs->addTab(QString::fromUtf8(text));
        m_tabs->setCurrentIndex(0);
    }
    m_grid->Refill();
    m_tabs->setGeometry(0, 0, width(), kTabHeight);
    m_grid->setGeometry(0, kTabHeight, width(), std::max(height() - kTabHeight, 0));
    m_tabs->show();
    m_grid->show();
}

void CRegressionCoeffView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    m_tabs->setGeometry(0, 0, width(), kTabHeight);
    m_grid->setGeometry(0, kTabHeight, width(), std::max(height() - kTabHeight, 0));
}

void CRegressionCoeffView::KeepAtExit()
{
    if (m_grid->HasEdits())
        m_grid->Save();
}

bool CRegressionCoeffView::HoldsUnsavedEdits()
{
    m_grid->CloseEditors();
    return m_grid->HasEdits();
}

void CRegressionCoeffView::RegisterMessages()
{
    const auto on = [this](const char* name, std::function<void(std::int32_t, std::int32_t)> act) {
        BusReceivers::Handle(this, *MessageTable::Find(name), [act](std::int32_t w, std::int32_t l) {
            act(w, l);
            return 0;
        });
    };
    on("tqShellComboBoxSelChanged", [this](std::int32_t w, std::int32_t l) { OnComboBoxSelChanged(w, l); });
    on("tqShellElementListChangedMsg", [this](std::int32_t, std::int32_t) {
        m_grid->ReloadElements();
        m_grid->Refill();
    });
    // The server's answer: what the operator typed while it calculated stays.
    for (const char* done : {"tqCalcStandardIntensDoneMsg", "tqCalcRegressionCoeffDoneMsg"})
        on(done, [this](std::int32_t, std::int32_t) { m_grid->TakeResults(); });
    on("tqLoadDataMsg", [this](std::int32_t, std::int32_t) { m_grid->Load(); });
    on("tqSaveDataMsg", [this](std::int32_t, std::int32_t) { m_grid->Save(); });
}

void CRegressionCoeffView::OnTabChanged(int tab)
{
    if (tab >= 0 && tab <= 2) {
        m_grid->SetKind(CRegressionGrid::kStandards);
        m_grid->SetStandardsField(tab);
    } else if (tab == 3) {
        m_grid->SetKind(CRegressionGrid::kLinear);
    } else if (tab == 4) {
        m_grid->SetKind(CRegressionGrid::kQuadratic);
    }
}

void CRegressionCoeffView::OnComboBoxSelChanged(std::int32_t wParam, std::int32_t lParam)
{
    // Another window names the field: an index outside the six fields would label the tab with nothing.
    if (lParam < 0 || lParam >= CRegressionGrid::kFieldCount)
        return;
    if (wParam == 1)
        m_grid->SetStandardsField(lParam);
    m_tabs->setFont(RegressionTabFont());
    if (m_tabs->count() > 0) {
        m_tabs->setTabText(0, QStringLiteral("Стандарты %1").arg(CRegressionGrid::FieldName(lParam)));
        // Selected as the tab control would be by its owner: no change notice, the table stays.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
}

void CRegressionCoeffView::RegisterCommands()
{
    using namespace ShellCmd;
    CCommandMap& c = Commands();
    c.Add(Table, [this] {
        m_bTableShown = !m_bTableShown;
        RelayoutSplitter();
    }, CCommandMap::CheckedWhile([this] { return m_bTableShown; }));
    c.Add(Graph, [this] {
        m_bGraphsShown = !m_bGraphsShown;
        RelayoutSplitter();
    }, CCommandMap::CheckedWhile([this] { return m_bGraphsShown; }));
    c.Add(CalcCoefficients, [this] { RequestCoefficients(); });
    c.Add(CalcIntensities, [this] { RequestIntensities(); });
    c.Add(AskIntensities, [this] {
        if (CMainFrame::AskYesNo("Вычислить интенсивности?"))
            RequestIntensities();
    });
    c.Add({AskCoefficients, Calculate}, [this] {
        if (CMainFrame::AskYesNo("Вычислить коэффициенты?"))
            RequestCoefficients();
    });
    c.Add(NewMethodQuiet, [this] {
        if (CShellPrompt::AskInstalled(CMainFrame::kCalibrationLostQuestion, CShellPrompt::Icon::Question, false))
            m_grid->ClearAll();
    });
    c.Add({NewMethod, New}, [this] {
        if (CMainFrame::AskYesNo(CMainFrame::kCalibrationLostQuestion)) {
            m_grid->ClearAll();
            CPostOffice().PostToAll(*MessageTable::Find("tqMethodNewMsg"), 0, 0, false, ProgramTable::AllPrograms);
        }
    });
    c.Add(NewStandards, [this] {
        if (CMainFrame::AskYesNo("Стереть список стандартов?"))
            m_grid->ClearStandards();
    });
    c.Add(NewCoefficients, [this] {
        if (CMainFrame::AskYesNo("Стереть коэффициенты?"))
            m_grid->ClearCoefficients();
    });
    c.Add(ShellCmd::SelectStandards, [this] { m_grid->SelectStandards(); });
    c.Add(Standards, [this] { SelectStandardsAndCompareModes(); });
    c.Add({OpenMethod, Open}, [this] {
        if (CMeasureBar* bar = MeasureBar())
            bar->OpenMethod();
    });
    c.Add({SaveMethodFile, Save}, [this] {
        if (CMeasureBar* bar = MeasureBar())
            bar->SaveMethod(true);
    });
}

CMeasureBar* CRegressionCoeffView::MeasureBar() const
{
    auto* frame = qobject_cast<CMainFrame*>(window());
    return frame ? frame->MeasureBarBody() : nullptr;
}

void CRegressionCoeffView::SelectStandardsAndCompareModes()
{
    if (!m_grid->SelectStandards())
        return;
    m_grid->SaveStandardList();
    CMeasureBar* bar = MeasureBar();
    std::string first, differing;
    if (bar && !bar->CompareStandardModes(first, differing))
        CShellPrompt::ShowInstalled("Стандартные образцы\n" + Cp1251::ToUtf8(first) + "\n" + Cp1251::ToUtf8(differing) +
                                        "\nимеют разные режимы измерения",
                                    CShellPrompt::Icon::Error);
}

void CRegressionCoeffView::RelayoutSplitter()
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || splitter->count() < 2)
        return;
    const int total = splitter->height();
    int upper = 0;
    if (m_bTableShown)
        upper = m_bGraphsShown ? kBothShownHeight : total;
    // A row below its minimum height is hidden, as a splitter row is.
    if (upper < kMinRowHeight)
        upper = 0;
    splitter->setSizes({upper, std::max(total - upper, 0)});
}

void CRegressionCoeffView::Request(const char* message, const char* done) const
{
    // Every window of the shell writes its data first, this grid included: tqMath reads the files.
    CPostOffice().SendToAll(*MessageTable::Find("tqSaveDataMsg"), 0, 0, false, kShellOnly);
    // A table that could not be written (the grid said why) is not calculated: tqMath would compute
    // from the files without the operator's change, a standard erased there still fitted.
    if (m_grid->HasEdits())
        return;
    // Through the server watch: a request made while tqMath is still starting waits for it to join
    // the bus instead of being lost, and its loss is said if tqMath dies before answering.
    CTellarixApp::AskServer(message, 0, 0, done);
}

void CRegressionCoeffView::RequestIntensities()
{
    // The server answers an empty standard list with nothing to show: the operator is told here.
    if (m_grid->Standards().GetSize() == 0) {
        CShellPrompt::ShowInstalled("Нет стандартов: интенсивности вычислять не для чего. Выберите стандарты "
                                    "(\"Регрессия/Выбрать стандарты\").",
                                    CShellPrompt::Icon::Error);
        return;
    }
    Request("tqCalcStandardIntensMsg", "tqCalcStandardIntensDoneMsg");
}

void CRegressionCoeffView::RequestCoefficients()
{
    // The server would answer "too many coefficients", which names no cause the operator can act on.
    if (m_grid->Standards().GetSize() == 0) {
        CShellPrompt::ShowInstalled("Нет стандартов: коэффициенты вычислять не из чего. Выберите стандарты "
                                    "(\"Регрессия/Выбрать стандарты\") и вычислите их интенсивности.",
                                    CShellPrompt::Icon::Error);
        return;
    }
    if (m_grid->CoefficientsShort() && !CompleteCoefficients())
        return;
    Request("tqCalcRegressionCoeffMsg", "tqCalcRegressionCoeffDoneMsg");
}

bool CRegressionCoeffView::CompleteCoefficients()
{
    const std::string held = std::to_string(std::min(m_grid->Coefficients().GetRows(), m_grid->Elements().GetSize()));
    const std::string listed = std::to_string(m_grid->Elements().GetSize());
    if (!CShellPrompt::AskInstalled("Файл коэффициентов метода (CRegrCoeffMatrix.sav) записан прежней версией: в нём "
                                    "уравнения для " + held + " из " + listed + " элементов списка, и сервер вычислений "
                                    "его не примет. Дополнить его уравнениями для остальных элементов? Имеющиеся "
                                    "уравнения сохранятся.",
                                    CShellPrompt::Icon::Question, true)) {
        CShellPrompt::ShowInstalled("Коэффициенты не вычислены: файл коэффициентов не соответствует списку элементов. "
                                    "Дополните его (ответ \"Да\" на вопрос при вычислении коэффициентов) или задайте "
                                    "уравнения заново (\"Файл/Новый/Коэффициенты\").",
                                    CShellPrompt::Icon::Error);
        return false;
    }
    m_grid->CompleteCoefficients();
    return true;
}
