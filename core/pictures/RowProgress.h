// What the long pixel loops tell their caller: the percentage done, and whether the user
// wants them to stop. Both run on the calling thread only.
#pragma once

#include <cstdint>
#include <functional>

// Receives (100 * done) / total as the loop proceeds; may be empty.
using ProgressFn = std::function<void(int percent)>;
// Asked where a loop may stop; true stops it. May be empty (never stops).
using AbortFn = std::function<bool()>;

// Passes a loop's rows done on as a percentage, only when it changes, so a tall picture
// does not redraw the progress bar once per row.
class RowProgress
{
  public:
    RowProgress(const ProgressFn &sink, int64_t total) : m_sink(sink), m_total(total) {}

    void Report(int64_t done)
    {
        if (!m_sink || m_total <= 0)
            return;
        const int percent = int(100 * done / m_total);
        if (percent != m_last) {
            m_last = percent;
            m_sink(percent);
        }
    }

  private:
    const ProgressFn &m_sink;
    int64_t m_total;
    int m_last = -1;
};
