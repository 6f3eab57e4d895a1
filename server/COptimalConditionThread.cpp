#include "server/COptimalConditionThread.h"

#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/SharedFileNames.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/Prompt.h"
#include "platform/PromptContext.h"

#include <chrono>
#include <system_error>
#include <utility>

COptimalConditionThread::COptimalConditionThread(int nAtmosphere, int nTime, std::uint8_t bFixedTime,
                                                 DeviceFactory makeDevice)
    : m_nAtmosphere(nAtmosphere), m_nTime(nTime), m_bFixedTime(bFixedTime), m_makeDevice(std::move(makeDevice))
{
    if (!m_makeDevice)
        m_makeDevice = [] { return std::make_unique<CDevice>(); };
}

COptimalConditionThread::~COptimalConditionThread()
{
    Stop();
}

bool COptimalConditionThread::Start()
{
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread(&COptimalConditionThread::InitInstance, m_state, m_nAtmosphere, m_nTime,
                               m_bFixedTime, m_makeDevice);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void COptimalConditionThread::InitInstance(std::shared_ptr<State> state, int nAtmosphere, int nTime,
                                           std::uint8_t bFixedTime, DeviceFactory makeDevice)
{
    std::unique_ptr<CDevice> device = makeDevice();
    // As the automation job: conditions chosen for a default tube or detector, or for no element, are
    // not written into the method. The refusal ends the job as a cancel does, with nothing announced.
    std::string refusal = device->DescriptionFailure();
    if (refusal.empty())
        refusal = LoadSearchedList(*device);
    if (refusal.empty())
        refusal = device->OptimalConditionsRefusal();
    if (!refusal.empty()) {
        Prompt::Error(PromptContext::Sentence("Оптимальные условия не вычислены. " + refusal));
        {
            std::lock_guard lock(state->mutex);
            device.reset();
            state->bEnded = true;
        }
        state->ended.notify_all();
        return;
    }
    device->m_sample.SetMoleculesFromElementList();
    device->ResetProgress();
    device->m_nAtmosphere = nAtmosphere;
    device->m_dFixedTime = static_cast<double>(nTime);
    device->m_bFixedTime = bFixedTime != 0;
    {
        // A cancel that came before the device existed stays in force.
        std::lock_guard lock(state->mutex);
        device->m_bBreak.store(state->bCancel);
        state->pDevice = device.get();
    }
    device->CalcOptimalConditions();
    bool bCancelled = false;
    {
        std::lock_guard lock(state->mutex);
        bCancelled = state->bCancel || device->m_bBreak.load();
    }
    if (!bCancelled) {
        // The dialog only learns that the search ended: a result left unwritten is said here, with
        // the file and the cause (Prompt takes it to the main thread).
        std::string failure = device->SaveConditionsToMethod("").failure;
        device->m_sample.UpdateElementList();
        std::string listFailure;
        // The job computes no concentration: the errors shown with them stay those of their method.
        device->m_sample.SaveElementList("", CElementList::kKeepStoredErrors, &listFailure);
        if (!listFailure.empty())
            failure += (failure.empty() ? "" : "; ") + listFailure;
        if (!failure.empty())
            Prompt::Error(PromptContext::Sentence("Результаты не сохранены. " + failure));
    }
    {
        std::lock_guard lock(state->mutex);
        state->pDevice = nullptr;
        device.reset();
        state->bEnded = true;
        state->bAnnounced = !bCancelled;
    }
    state->ended.notify_all();
    if (!bCancelled)
        CPostOffice().PostToAll(tqCalcOptimalConditionsDoneMsg, 0, 0, false, 15);
}

std::string COptimalConditionThread::LoadSearchedList(CDevice& device)
{
    std::string failure;
    if (!IsLoaded(device.m_sample.LoadElementList("", &failure)))
        return failure;
    return device.m_sample.m_entries.empty() ? "Список элементов пуст." : std::string();
}

std::optional<int> COptimalConditionThread::AtmosphereInUse()
{
    CFileArray<CMethodItem> methods;
    methods.SetName(SharedFileNames::kMethodFileArray);
    // A method not yet written holds the record's defaults, not conditions anyone uses.
    if (methods.Load() != IoStatus::Ok || methods[0].ModeCount() < 1)
        return std::nullopt;
    // The modes share one environment; a liquid sample's is no atmosphere the search models.
    const int environment = methods[0].m_Modes[0].m_nEnvironment;
    if (environment < 1 || environment > 3)
        return std::nullopt;
    return environment - 1;
}

void COptimalConditionThread::Cancel()
{
    std::lock_guard lock(m_state->mutex);
    m_state->bCancel = true;
    if (m_state->pDevice)
        m_state->pDevice->m_bBreak.store(true);
}

bool COptimalConditionThread::WaitForEnd(int msTimeout)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(msTimeout), [this] { return m_state->bEnded; });
}

bool COptimalConditionThread::HasEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->bEnded;
}

bool COptimalConditionThread::Announced() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->bAnnounced;
}

bool COptimalConditionThread::HasDevice() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pDevice != nullptr;
}

std::optional<COptimalConditionThread::Progress> COptimalConditionThread::ReadProgress() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->pDevice)
        return std::nullopt;
    return Progress{m_state->pDevice->m_nModelCount.load(), m_state->pDevice->m_nModelTotal.load()};
}

void COptimalConditionThread::Stop()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}
