#include "server/CElementInfoControl.h"

#include "physics/CLine.h"
#include "physics/ElementTables.h"
#include "server/AutomationText.h"

CElementInfoControl::CElementInfoControl()
{
    m_element.Initialize(1);
}

bool CElementInfoControl::SetElement(const QString& symbol)
{
    const auto text = ToCp1251(symbol);
    if (!text) {
        m_element.Initialize(1);
        return false;
    }
    return m_element.InitializeBySymbol(*text);
}

QString CElementInfoControl::GetElement()
{
    return QString::fromStdString(std::string(m_element.GetSymbol()));
}

double CElementInfoControl::GetLineEnergy(short nLine)
{
    if (nLine < 0 || nLine >= ElementTables::kLineCount)
        return 0.0;
    return m_element.Line(nLine)->Energy();
}
