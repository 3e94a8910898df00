/*
 * Adds range, position and step calls to QProgressBar that keep the position within the range,
 * each setter returning the previous value.
 */
#include "kit/ProgressWnd.h"

#include <algorithm>

namespace kit {

ProgressWnd::ProgressWnd(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, 100);
    setValue(0);
}

void ProgressWnd::SetRange(int lo, int hi)
{
    const int pos = value();
    // A reversed range would make QProgressBar drop its value; keep it ordered.
    if (hi < lo)
        std::swap(lo, hi);
    setRange(lo, hi);
    // Example: position 80 under the new range 0..50 becomes 50.
    setValue(std::clamp(pos, lo, hi));
}

void ProgressWnd::GetRange(int &lo, int &hi) const
{
    lo = minimum();
    hi = maximum();
}

int ProgressWnd::SetPos(int pos)
{
    const int old = GetPos();
    setValue(std::clamp(pos, minimum(), maximum()));
    return old;
}

int ProgressWnd::GetPos() const
{
    // QProgressBar reports minimum() - 1 before any value is set.
    return std::max(value(), minimum());
}

int ProgressWnd::SetStep(int step)
{
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

int ProgressWnd::StepIt()
{
    const int old = GetPos();
    long long next = (long long)old + m_nStep;
    if (next > maximum())
        next = minimum() + (next - maximum()) % std::max(1, maximum() - minimum());
    else if (next < minimum())
        next = maximum();
    setValue(int(next));
    return old;
}

} // namespace kit
