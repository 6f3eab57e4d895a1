#include "server/CTqMathDlgAutoProxy.h"

#include "server/CTqMathDlg.h"

CTqMathDlgAutoProxy::CTqMathDlgAutoProxy(CTqMathDlg* pDialog)
    : m_pDialog(pDialog)
{
    if (m_pDialog)
        m_pDialog->SetAutoProxy(this);
}

CTqMathDlgAutoProxy::~CTqMathDlgAutoProxy()
{
    if (m_pDialog && m_pDialog->AutoProxy() == this)
        m_pDialog->SetAutoProxy(nullptr);
}

CTqMathDlg* CTqMathDlgAutoProxy::Dialog() const
{
    return m_pDialog;
}
