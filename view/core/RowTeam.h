// Spreads the rows of a pixel loop over threads: the calling thread and helpers that live as
// long as the team, so a loop that works band by band pays for its threads once.
#pragma once

#include <atomic>
#include <barrier>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

// Threads the pixel loops may use: the hardware's count unless set (a test or a benchmark
// does); 0 or less goes back to the hardware's count.
int WorkerThreadCount();
void SetWorkerThreadCount(int count);

// Threads worth using for a pass over pixels spread across rows: 1 for small pictures,
// never more than WorkerThreadCount() or the number of rows.
int WorkerThreadsFor(int64_t pixels, int rows);

class RowTeam
{
  public:
    // threads counts the calling thread; helpers that cannot be had leave their share to
    // the others.
    explicit RowTeam(int threads);
    ~RowTeam();
    RowTeam(const RowTeam &) = delete;
    RowTeam &operator=(const RowTeam &) = delete;

    int Threads() const { return int(m_helpers.size()) + 1; }

    // Calls job(row) once for every row in [first, last), each on one thread of the team,
    // and returns when all are done. Rows may run in any order; job must only touch what
    // belongs to its row.
    void Run(int first, int last, const std::function<void(int row)> &job);

  private:
    void Help();
    void TakeRows();

    std::vector<std::jthread> m_helpers;
    std::latch m_ready{1};
    std::unique_ptr<std::barrier<>> m_start, m_end;
    std::atomic<int> m_next{0};
    int m_last = 0;
    const std::function<void(int)> *m_job = nullptr;
    bool m_quit = false;
};
