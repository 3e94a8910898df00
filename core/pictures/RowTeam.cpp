#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadCount{0};

// Below this many pixels for each thread, waking a thread costs more than it saves.
constexpr int64_t kPixelsPerThread = 1 << 17;

constexpr int kMaxHelpers = 255;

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

struct RowTeam::State
{
    static constexpr int kBlocked = -1, kFinished = -2;

    const Job *job = nullptr;
    int first = 0, chunk = 1, threads = 1;
    std::atomic<int> next{0}, end{0}, limit{INT_MAX};
    // With helpers: whether the run takes helpers in, how many are in it, and a count that
    // moves whenever one finishes a band or leaves (the calling thread waits on it).
    std::atomic<bool> open{false};
    std::atomic<int> active{0};
    std::atomic<uint32_t> bands{0};

    // The first row of the next band and its size, or kBlocked (with the limit seen) or
    // kFinished.
    int Take(int &count, int &limitSeen)
    {
        int row = next.load(std::memory_order_relaxed);
        for (;;) {
            // The limit before the end: End lowers the end before it lifts the limit, so a
            // lifted limit seen here brings the lowered end with it, and a limit not yet
            // lifted lies at or below the end. Read the other way round, an end from before
            // the stop and a limit from after it would hand out rows past the stop.
            const int lim = limit.load(std::memory_order_acquire);
            const int e = end.load(std::memory_order_acquire);
            if (row >= e)
                return kFinished;
            if (row >= lim) {
                limitSeen = lim;
                return kBlocked;
            }
            count = std::min({chunk, e - row, lim - row});
            if (next.compare_exchange_weak(row, row + count, std::memory_order_relaxed))
                return row;
        }
    }

    void BandDone()
    {
        bands.fetch_add(1, std::memory_order_release);
        bands.notify_all();
    }

    // A helper's part of whatever run is open when it comes.
    void Join(int worker)
    {
        // Counted before it looks, so a run that closes either sees it or is seen closed.
        active.fetch_add(1, std::memory_order_seq_cst);
        if (open.load(std::memory_order_seq_cst) && worker < threads) {
            for (;;) {
                int count = 0, limitSeen = 0;
                const int row = Take(count, limitSeen);
                if (row == kFinished)
                    break;
                if (row == kBlocked) {
                    limit.wait(limitSeen, std::memory_order_acquire);
                    continue;
                }
                (*job)(row, row + count, worker);
                BandDone();
            }
        }
        active.fetch_sub(1, std::memory_order_seq_cst);
        BandDone();
    }
};

namespace {

// The process's helpers, made on first use and never destroyed: a pass still running on
// another thread while the process ends finds the team whole, and the process does not wait
// for helpers held in it. One pass holds them at a time (a lease); helper k is woken by
// helper (k - 1) / 2 (the calling thread counting as 0), so waking many costs the caller two
// calls.
class Team
{
  public:
    static Team &Get()
    {
        static Team &team = *new Team;
        return team;
    }

    Team() { m_threads.reserve(kMaxHelpers); }
    ~Team() = delete;
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;

    bool Lease() { return !m_leased.exchange(true, std::memory_order_acquire); }
    void Unlease() { m_leased.store(false, std::memory_order_release); }

    // By the lease holder: makes helpers up to the count; returns how many there are.
    int Grow(int helpers)
    {
        helpers = std::min(helpers, kMaxHelpers);
        while (int(m_threads.size()) < helpers) {
            const int index = int(m_threads.size()) + 1;
            try {
                m_threads.emplace_back([this, index] { Help(index); });
            } catch (const std::system_error &) {
                break;
            }
            m_made.store(int(m_threads.size()), std::memory_order_relaxed);
        }
        return int(m_threads.size());
    }

    int Made() const { return m_made.load(std::memory_order_relaxed); }

    // By the lease holder: wakes helpers 1 .. threads - 1.
    void Wake(int threads)
    {
        m_wakeUpTo.store(threads, std::memory_order_release);
        for (int k = 1; k <= 2 && k < threads; ++k)
            Poke(k);
    }

    RowTeam::State state;

  private:
    struct alignas(64) Slot
    {
        std::atomic<uint32_t> wake{0};
    };

    void Poke(int helper)
    {
        m_slots[size_t(helper)].wake.fetch_add(1, std::memory_order_release);
        m_slots[size_t(helper)].wake.notify_one();
    }

    void Help(int index)
    {
        Slot &slot = m_slots[size_t(index)];
        uint32_t seen = 0;
        for (;;) {
            slot.wake.wait(seen, std::memory_order_acquire);
            seen = slot.wake.load(std::memory_order_acquire);
            const int upTo = m_wakeUpTo.load(std::memory_order_acquire);
            for (int k = 2 * index + 1; k <= 2 * index + 2 && k < upTo; ++k)
                Poke(k);
            state.Join(index);
        }
    }

    std::array<Slot, kMaxHelpers + 1> m_slots;
    std::vector<std::thread> m_threads; // the lease holder's alone
    std::atomic<int> m_made{0}, m_wakeUpTo{0};
    std::atomic<bool> m_leased{false};
};

} // namespace

int RowTeamHelpers()
{
    return Team::Get().Made();
}

RowTeam::RowTeam(int threads)
{
    threads = std::clamp(threads, 1, kMaxHelpers + 1);
    if (threads > 1) {
        Team &team = Team::Get();
        if (team.Lease()) {
            const int helpers = team.Grow(threads - 1);
            if (helpers > 0) {
                m_pooled = true;
                m_state = &team.state;
                m_threads = std::min(threads, helpers + 1);
            } else {
                team.Unlease();
            }
        }
    }
    if (!m_pooled) {
        m_own = std::make_unique<State>();
        m_state = m_own.get();
    }
}

RowTeam::~RowTeam()
{
    if (m_pooled) {
        m_state->limit.store(INT_MAX, std::memory_order_relaxed);
        Team::Get().Unlease();
    }
}

void RowTeam::SetLimit(int row)
{
    m_state->limit.store(row, std::memory_order_release);
    m_state->limit.notify_all();
}

void RowTeam::End(int row)
{
    State &s = *m_state;
    int e = s.end.load(std::memory_order_relaxed);
    while (row < e && !s.end.compare_exchange_weak(e, row, std::memory_order_release))
        ;
    // Helpers held back by the limit look again and find the end. Lifted only after the end
    // is lowered, and with release, so that whoever sees it lifted sees the new end (Take).
    s.limit.store(INT_MAX, std::memory_order_release);
    s.limit.notify_all();
}

int RowTeam::Handed() const
{
    return m_state->next.load(std::memory_order_relaxed) - m_state->first;
}

int RowTeam::Run(int first, int last, const Job &job, const std::function<void()> &between, int chunk)
{
    State &s = *m_state;
    s.job = &job;
    s.first = first;
    s.chunk = std::max(1, chunk);
    s.threads = m_threads;
    s.next.store(first, std::memory_order_relaxed);
    s.end.store(std::max(first, last), std::memory_order_relaxed);
    const auto ask = [&between] {
        if (between)
            between();
    };
    ask();
    const bool helpers = m_pooled && m_threads > 1 && s.end.load(std::memory_order_relaxed) > first;
    if (helpers) {
        s.open.store(true, std::memory_order_seq_cst);
        Team::Get().Wake(m_threads);
    }
    for (;;) {
        int count = 0, limitSeen = 0;
        const int row = s.Take(count, limitSeen);
        if (row == State::kFinished)
            break;
        if (row >= 0) {
            job(row, row + count, 0);
            ask();
            continue;
        }
        ask();
        if (s.limit.load(std::memory_order_acquire) == limitSeen)
            End(limitSeen);
    }
    if (helpers) {
        s.open.store(false, std::memory_order_seq_cst);
        for (;;) {
            const uint32_t seen = s.bands.load(std::memory_order_acquire);
            if (s.active.load(std::memory_order_seq_cst) == 0)
                break;
            ask();
            s.bands.wait(seen, std::memory_order_acquire);
        }
    }
    ask();
    const int done =
        std::min(s.next.load(std::memory_order_relaxed), s.end.load(std::memory_order_relaxed)) - first;
    s.job = nullptr;
    s.limit.store(INT_MAX, std::memory_order_relaxed);
    return done;
}
