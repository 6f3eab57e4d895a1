#include "engine/CLineIntensity.h"

#include <algorithm>
#include <cmath>

double CLineIntensity::Statistics(double dTimeScale)
{
    m_dNet *= dTimeScale;
    m_dBackground *= dTimeScale;
    // A negative sum would give a NaN sigma.
    const double s = std::sqrt(std::max(0.0, m_dNet + m_dBackground));
    m_dThreeSigma = 3.0 * s;
    if (m_dNet > 0.0) {
        m_dRelError = 3.0 * s / m_dNet;
        m_dRelDetectionLimit = 3.0 * std::sqrt(std::max(0.0, m_dBackground)) / m_dNet;
    } else {
        m_dRelError = 0.0;
        m_dRelDetectionLimit = 0.0;
    }
    return m_dRelError;
}
