/*
 * Runs a row loop on a team of threads: the constructor starts helpers that wait on a latch until
 * both barriers exist, each Run meets them at the start barrier, every thread takes rows from a
 * shared counter, and all meet again at the end barrier. The destructor raises the quit flag and
 * passes the start barrier once more, so the helpers return and are joined.
 */
#include "view/core/RowTeam.h"

#include <algorithm>
#include <system_error>

namespace {

std::atomic<int> g_threadCount{0};

// Below this many pixels for each thread, starting a thread costs more than it saves.
constexpr int64_t kPixelsPerThread = 1 << 17;

} // namespace

int WorkerThreadCount()
{
    const int set = g_threadCount.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void SetWorkerThreadCount(int count)
{
    g_threadCount.store(std::max(0, count), std::memory_order_relaxed);
}

int WorkerThreadsFor(int64_t pixels, int rows)
{
    // For example, 8 hardware threads and 300000 pixels give min(8, 2) = 2, then at most the row
    // count, and never below 1.
    int64_t n = std::min<int64_t>(WorkerThreadCount(), pixels / kPixelsPerThread);
    n = std::min<int64_t>(n, rows);
    return int(std::max<int64_t>(n, 1));
}

RowTeam::RowTeam(int threads)
{
    for (int t = 1; t < threads; ++t) {
        try {
            m_helpers.emplace_back([this] { Help(); });
        } catch (const std::system_error &) {
            break;
        }
    }
    const auto parties = std::ptrdiff_t(m_helpers.size()) + 1;
    m_start = std::make_unique<std::barrier<>>(parties);
    m_end = std::make_unique<std::barrier<>>(parties);
    // Opened only after the barriers exist, since helpers use m_start as soon as they pass it.
    m_ready.count_down();
}

RowTeam::~RowTeam()
{
    if (m_helpers.empty())
        return;
    m_quit = true;
    m_start->arrive_and_wait();
    m_helpers.clear(); // joins
}

void RowTeam::Run(int first, int last, const std::function<void(int)> &job)
{
    if (first >= last)
        return;
    if (m_helpers.empty()) {
        for (int row = first; row < last; ++row)
            job(row);
        return;
    }
    m_job = &job;
    m_last = last;
    m_next.store(first, std::memory_order_relaxed);
    m_start->arrive_and_wait();
    TakeRows();
    m_end->arrive_and_wait();
    m_job = nullptr;
}

void RowTeam::Help()
{
    m_ready.wait();
    for (;;) {
        m_start->arrive_and_wait();
        if (m_quit)
            return;
        TakeRows();
        m_end->arrive_and_wait();
    }
}

void RowTeam::TakeRows()
{
    for (;;) {
        const int row = m_next.fetch_add(1, std::memory_order_relaxed);
        if (row >= m_last)
            return;
        (*m_job)(row);
    }
}
