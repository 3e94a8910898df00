// Spreads the rows of a pixel loop over threads: the calling thread and helpers that live as
// long as the team. Rows are handed out in order as threads come free, and the calling
// thread keeps a hook between its rows, so progress, polls and stops stay on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

    // Calls job(row, worker) for rows of [first, last), each on one thread of the team,
    // worker telling which (0 the calling thread, up to Threads() - 1); job must only touch
    // what belongs to its row or its worker. Rows are handed out in order, up to chunk
    // neighbours at a time to one thread, which does them in order (neighbours read much
    // the same source memory). The calling thread calls between() after each row it did and
    // while it waits for the others, and once more when all are done; when between()
    // answers false no further rows are handed out and between() is not called again.
    // Returns the number of rows handed out (rows first up to that count, all done on return).
    int Run(int first, int last, const std::function<void(int row, int worker)> &job,
            const std::function<bool()> &between = {}, int chunk = 1);

    // Rows from this one on are not handed out until the limit is raised; Run starts with
    // no limit unless one was set before it. Called from between() or before Run.
    void SetLimit(int row);

  private:
    static constexpr int kBlocked = -1, kFinished = -2;
    int Take(int &count);
    void Stop();
    void Help(int worker);

    std::vector<std::jthread> m_helpers;
    std::atomic<uint32_t> m_generation{0}, m_rowsDone{0};
    std::atomic<int> m_next{0}, m_limit{INT32_MAX}, m_busy{0};
    std::atomic<bool> m_stopped{false};
    bool m_quit = false;
    int m_last = 0, m_chunk = 1;
    const std::function<void(int, int)> *m_job = nullptr;
};
