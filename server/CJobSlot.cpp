#include "server/CJobSlot.h"

#include "engine/CDevice.h"

#include <system_error>
#include <utility>

CJobSlot::CJobSlot(Post post) : m_post(std::move(post)) {}

CJobSlot::~CJobSlot()
{
    Stop();
}

bool CJobSlot::Start(std::unique_ptr<CDevice> device, const Prepare& prepare, Work work, Finish finish)
{
    if (IsBusy() || m_bPreparing || !device)
        return false;
    m_pDevice = std::move(device);
    m_bCancel.store(false);
    m_bStopped = false;
    // The preparation may show a box whose loop runs further calls: the slot is taken meanwhile, and
    // a Break or a shut-down arriving then is kept.
    m_bPreparing = true;
    m_bWrite = prepare ? prepare(*m_pDevice) : true;
    m_bPreparing = false;
    if (m_bStopped) {
        Release();
        return false;
    }
    m_finish = std::move(finish);
    CDevice* pDevice = m_pDevice.get();
    const std::uint64_t nJob = ++m_nJob;
    try {
        m_worker = std::thread([this, pDevice, work = std::move(work), nJob] {
            work(*pDevice);
            // The last use of the model by the worker.
            m_post([this, nJob] {
                if (nJob == m_nJob)
                    Complete();
            });
        });
    } catch (const std::system_error&) {
        Release();
        return false;
    }
    return true;
}

void CJobSlot::Break()
{
    m_bCancel.store(true);
    if (m_pDevice)
        m_pDevice->m_bBreak.store(true);
}

double CJobSlot::Progress() const
{
    return m_pDevice ? m_pDevice->GetProgress() : 0.0;
}

void CJobSlot::Complete()
{
    if (!m_pDevice || m_bPreparing)
        return;
    if (m_worker.joinable())
        m_worker.join();
    if (!m_bCancel.load() && m_bWrite && m_finish)
        m_finish(*m_pDevice);
    Release();
}

void CJobSlot::Stop()
{
    if (!m_pDevice)
        return;
    Break();
    if (m_bPreparing) {
        m_bStopped = true;  // Start releases the model once its preparation returns
        return;
    }
    if (m_worker.joinable())
        m_worker.join();
    Release();
}

void CJobSlot::Release()
{
    ++m_nJob;
    m_finish = nullptr;
    m_pDevice.reset();
}
