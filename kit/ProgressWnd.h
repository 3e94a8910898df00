// The kit's progress control: a progress bar with the Windows control's range, position and
// step calls.
#pragma once

#include <QProgressBar>

namespace kit {

class ProgressWnd : public QProgressBar
{
    Q_OBJECT
  public:
    // Range 0 to 100, position 0, step 10 like a fresh Windows progress control.
    explicit ProgressWnd(QWidget *parent = nullptr);

    // The position is clamped into the new range.
    void SetRange(int lo, int hi);
    void GetRange(int &lo, int &hi) const;
    // Clamped into the range; returns the previous position.
    int SetPos(int pos);
    int GetPos() const;
    // Returns the previous step.
    int SetStep(int step);
    int GetStep() const { return m_nStep; }
    // Advances by the step, wrapping to the low end past the high end; returns the previous
    // position.
    int StepIt();

  private:
    int m_nStep = 10;
};

} // namespace kit
