// The wait cursor for as long as a long command runs; a message box in between is answered
// with the ordinary pointer (Pause, then Resume).
#pragma once

#include <QApplication>
#include <QCursor>

class CWaitCursor
{
  public:
    CWaitCursor() { Resume(); }
    ~CWaitCursor() { Pause(); }
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;

    void Pause()
    {
        if (m_bShown)
            QApplication::restoreOverrideCursor();
        m_bShown = false;
    }
    void Resume()
    {
        if (!m_bShown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_bShown = true;
    }

  private:
    bool m_bShown = false;
};
