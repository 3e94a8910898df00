// Spreads the rows of a pixel loop over threads: the calling thread and helpers of one team
// that lives as long as the process (made on first use, never destroyed, so that a pass on
// another thread may still run while the process ends; the helpers end with it). Bands of
// rows are handed out in order as threads come free, and the calling thread keeps a hook
// between its bands, so progress, polls and stops stay on it. Helpers that wake late find less
// to do; the caller never waits for one that has not started.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

// Threads the pixel loops may use: the hardware's count unless set (a test or a benchmark
// does); 0 or less goes back to the hardware's count.
int WorkerThreadCount();
void SetWorkerThreadCount(int count);

// Threads worth using for a pass over pixels spread across rows: 1 for small pictures,
// never more than WorkerThreadCount() or the number of rows.
int WorkerThreadsFor(int64_t pixels, int rows);

// Helper threads the process's team has made so far (they are kept for the next pass).
int RowTeamHelpers();

class RowTeam
{
  public:
    // Rows [first, last) on one thread, worker telling which (0 the calling thread, up to
    // Threads() - 1). A job touches only what belongs to its rows or its worker, and does
    // not throw.
    using Job = std::function<void(int first, int last, int worker)>;

    // threads counts the calling thread. While another pass holds the helpers (a pass
    // started from inside a poll, or on another thread), this one runs on the calling
    // thread alone; so it does when helpers cannot be had.
    explicit RowTeam(int threads);
    ~RowTeam();
    RowTeam(const RowTeam &) = delete;
    RowTeam &operator=(const RowTeam &) = delete;

    // The most threads that may work on a pass: size per-worker scratch by it.
    int Threads() const { return m_threads; }

    // Calls job for bands of up to chunk neighbouring rows of [first, last) (neighbours read
    // much the same source memory) until every row is done or the run is ended. between()
    // runs on the calling thread only: once before any row, after each band the calling
    // thread did, whenever a helper finishes a band while the calling thread waits for the
    // rest, and once when all are done. Returns the number of rows done, from first on.
    int Run(int first, int last, const Job &job, const std::function<void()> &between = {}, int chunk = 1);

    // Rows from this one on are not handed out until the limit is raised; Run starts with
    // no limit unless one was set before it. When the calling thread is held back by the
    // limit and between() does not raise it, the run ends there.
    void SetLimit(int row);
    // Ends the run at this row: no row from it on is handed out, and Run returns once the
    // rows before it are done. Only where no such row can have been handed out yet (the
    // limit is at or below it).
    void End(int row);
    // Rows handed out so far, from the first of the run.
    int Handed() const;

    struct State; // what the threads of one run share

  private:
    std::unique_ptr<State> m_own; // a run on the calling thread alone
    State *m_state = nullptr;
    bool m_pooled = false;
    int m_threads = 1;
};
