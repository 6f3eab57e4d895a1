#include "engine/CChannelWindow.h"

#include "physics/CMatrix.h"

#include <cmath>

CChannelWindow CChannelWindow::Gross(int nLeft, int nRight)
{
    CChannelWindow window;
    if (nLeft < 0 || nRight <= nLeft)
        return window;
    window.m_nFirst = nLeft;
    window.m_weights.assign(nRight - nLeft, 1.0);
    return window;
}

CChannelWindow CChannelWindow::Net(int nLeft, int nRight)
{
    CChannelWindow window = Gross(nLeft, nRight);
    if (window.IsEmpty())
        return window;
    // The edge channel r lies one past the summed ones: it carries weight only through the line.
    window.m_weights.push_back(0.0);
    const double edge = (nRight - nLeft) / 2.0;
    window.m_weights.front() -= edge;
    window.m_weights.back() -= edge;
    return window;
}

CChannelWindow CChannelWindow::Fitted(int nLeft, int nRight, std::span<const double> profile)
{
    const int n = nRight - nLeft;
    if (nLeft < 0 || n < 3 || nRight > static_cast<int>(profile.size()))
        return Net(nLeft, nRight);
    CMatrix x(n, 3, 0.0);
    double profileSum = 0.0;
    for (int i = 0; i < n; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = i;
        x(i, 2) = profile[nLeft + i];
        profileSum += profile[nLeft + i];
    }
    const CMatrix xt = x.Transpose();
    CMatrix normal = xt * x;
    const CMatrix solve = normal.Inverse() * xt;
    if (!normal.IsSolved())
        return Net(nLeft, nRight);
    CChannelWindow window;
    window.m_nFirst = nLeft;
    window.m_weights.resize(n);
    for (int i = 0; i < n; ++i) {
        window.m_weights[i] = solve(2, i) * profileSum;
        if (!std::isfinite(window.m_weights[i]))
            return Net(nLeft, nRight);
    }
    return window;
}

double CChannelWindow::Apply(std::span<const double> values) const
{
    double sum = 0.0;
    const int n = static_cast<int>(values.size());
    for (size_t k = 0; k < m_weights.size(); ++k) {
        const int ch = m_nFirst + static_cast<int>(k);
        if (ch < n)
            sum += m_weights[k] * values[ch];
    }
    return sum;
}
