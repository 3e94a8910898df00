#include "core/pictures/RowTeam.h"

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
    int64_t n = std::min<int64_t>(WorkerThreadCount(), pixels / kPixelsPerThread);
    n = std::min<int64_t>(n, rows);
    return int(std::max<int64_t>(n, 1));
}

RowTeam::RowTeam(int threads)
{
    for (int t = 1; t < threads; ++t) {
        try {
            m_helpers.emplace_back([this, t] { Help(t); });
        } catch (const std::system_error &) {
            break;
        }
    }
}

RowTeam::~RowTeam()
{
    m_quit = true;
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    m_helpers.clear(); // joins
}

void RowTeam::SetLimit(int row)
{
    m_limit.store(row, std::memory_order_release);
    m_limit.notify_all();
}

void RowTeam::Stop()
{
    m_stopped.store(true, std::memory_order_release);
    SetLimit(INT32_MAX);
}

int RowTeam::Take(int &count)
{
    int row = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if (m_stopped.load(std::memory_order_acquire) || row >= m_last)
            return kFinished;
        const int limit = m_limit.load(std::memory_order_acquire);
        if (row >= limit)
            return kBlocked;
        count = std::min({m_chunk, m_last - row, limit - row});
        if (m_next.compare_exchange_weak(row, row + count, std::memory_order_relaxed))
            return row;
    }
}

int RowTeam::Run(int first, int last, const std::function<void(int, int)> &job,
                 const std::function<bool()> &between, int chunk)
{
    if (first >= last) {
        m_limit.store(INT32_MAX, std::memory_order_relaxed);
        return 0;
    }
    m_job = &job;
    m_last = last;
    m_chunk = std::max(1, chunk);
    m_next.store(first, std::memory_order_relaxed);
    m_stopped.store(false, std::memory_order_relaxed);
    m_busy.store(int(m_helpers.size()), std::memory_order_relaxed);
    if (!m_helpers.empty()) {
        m_generation.fetch_add(1, std::memory_order_release);
        m_generation.notify_all();
    }
    bool going = true;
    auto ask = [&] {
        if (going && between && !between()) {
            going = false;
            Stop();
        }
    };
    for (;;) {
        const uint32_t seen = m_rowsDone.load(std::memory_order_acquire);
        int count = 0;
        const int row = Take(count);
        if (row == kFinished)
            break;
        if (row >= 0) {
            for (int k = 0; k < count; ++k) {
                job(row + k, 0);
                ask();
            }
            continue;
        }
        // Held back by the limit: between() raises it once the rows below are in.
        const int limit = m_limit.load(std::memory_order_acquire);
        ask();
        if (!going || m_limit.load(std::memory_order_acquire) != limit)
            continue;
        if (m_helpers.empty())
            Stop(); // nobody else could bring the rows it waits for
        else
            m_rowsDone.wait(seen, std::memory_order_acquire);
    }
    for (;;) {
        const uint32_t seen = m_rowsDone.load(std::memory_order_acquire);
        if (m_busy.load(std::memory_order_acquire) == 0)
            break;
        ask();
        m_rowsDone.wait(seen, std::memory_order_acquire);
    }
    ask();
    m_job = nullptr;
    m_limit.store(INT32_MAX, std::memory_order_relaxed);
    return std::min(m_next.load(std::memory_order_relaxed), last) - first;
}

void RowTeam::Help(int worker)
{
    uint32_t seen = 0;
    for (;;) {
        m_generation.wait(seen, std::memory_order_acquire);
        seen = m_generation.load(std::memory_order_acquire);
        if (m_quit)
            return;
        for (;;) {
            const int limit = m_limit.load(std::memory_order_acquire);
            int count = 0;
            const int row = Take(count);
            if (row == kFinished)
                break;
            if (row >= 0) {
                for (int k = 0; k < count; ++k) {
                    (*m_job)(row + k, worker);
                    m_rowsDone.fetch_add(1, std::memory_order_release);
                    m_rowsDone.notify_all();
                }
            } else {
                m_limit.wait(limit, std::memory_order_acquire);
            }
        }
        m_busy.fetch_sub(1, std::memory_order_release);
        m_rowsDone.fetch_add(1, std::memory_order_release);
        m_rowsDone.notify_all();
    }
}
