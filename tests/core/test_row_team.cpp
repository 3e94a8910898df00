// The row team: every row once, in bands no larger than asked, the hook on the calling thread
// only, limits and ends honoured, and one set of helpers kept for the whole process.
#include "core/pictures/RowTeam.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// How often each row of [0, rows) was done.
struct Tally
{
    explicit Tally(int rows) : count(std::make_unique<std::atomic<int>[]>(size_t(rows))), n(rows) {}
    std::unique_ptr<std::atomic<int>[]> count;
    int n;

    int Rows(int times) const
    {
        int k = 0;
        for (int r = 0; r < n; ++r)
            k += count[size_t(r)].load() == times;
        return k;
    }
};

} // namespace

TEST(RowTeam, DoesEveryRowOnceInBandsOfAtMostTheChunk)
{
    struct Case
    {
        int threads, first, last, chunk;
    } cases[] = {{1, 0, 100, 1}, {1, 5, 77, 16},  {4, 0, 1000, 1}, {4, 3, 997, 8},
                 {8, 0, 10, 16}, {8, 0, 5000, 7}, {3, 20, 20, 4},  {2, 0, 1, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, rows " << c.first << ".." << c.last);
        Tally tally(c.last + 1);
        std::atomic<int> tooLarge{0}, badWorker{0};
        RowTeam team(c.threads);
        ASSERT_GE(team.Threads(), 1);
        ASSERT_LE(team.Threads(), c.threads);
        const int done = team.Run(
            c.first, c.last,
            [&](int first, int last, int worker) {
                if (last - first > c.chunk || last <= first)
                    ++tooLarge;
                if (worker < 0 || worker >= team.Threads())
                    ++badWorker;
                for (int r = first; r < last; ++r)
                    ++tally.count[size_t(r)];
            },
            {}, c.chunk);
        EXPECT_EQ(done, c.last - c.first);
        EXPECT_EQ(tally.Rows(1), c.last - c.first);
        EXPECT_EQ(tally.Rows(0), c.first + 1);
        EXPECT_EQ(tooLarge.load(), 0);
        EXPECT_EQ(badWorker.load(), 0);
    }
}

TEST(RowTeam, CallsTheHookOnTheCallingThreadOnlyAndFirstBeforeAnyRow)
{
    RowTeam team(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> rowsDone{0};
    int calls = 0, elsewhere = 0, rowsAtFirstCall = -1, rowsAtLastCall = -1;
    team.Run(
        0, 2000,
        [&](int first, int last, int) {
            // Enough work for the helpers to join in.
            volatile double sink = 0;
            for (int k = 0; k < 2000; ++k)
                sink = sink + k;
            rowsDone += last - first;
        },
        [&] {
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
            if (calls++ == 0)
                rowsAtFirstCall = rowsDone.load();
            rowsAtLastCall = rowsDone.load();
        },
        4);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(rowsAtFirstCall, 0);
    EXPECT_EQ(rowsAtLastCall, 2000) << "the last call comes when all are done";
}

TEST(RowTeam, HandsOutNoRowAtOrBeyondTheLimitAndEndsWhereTold)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const int rows = 3000, endAt = 1234;
        Tally tally(rows);
        std::atomic<int> limit{10}, beyond{0};
        RowTeam team(threads);
        team.SetLimit(limit.load());
        const int done = team.Run(
            0, rows,
            [&](int first, int last, int) {
                if (last > limit.load())
                    ++beyond;
                for (int r = first; r < last; ++r)
                    ++tally.count[size_t(r)];
            },
            [&] {
                // Raise the limit by a few rows each time, as a poll that keeps ahead does.
                const int next = std::min(limit.load() + 7, endAt);
                if (next == endAt) {
                    // Every row before the end is done, the limit notwithstanding.
                    limit = endAt;
                    team.End(endAt);
                    return;
                }
                limit = next;
                team.SetLimit(next);
            },
            5);
        EXPECT_EQ(done, endAt);
        EXPECT_EQ(beyond.load(), 0);
        EXPECT_EQ(tally.Rows(1), endAt);
        EXPECT_EQ(tally.Rows(0), rows - endAt);
        // The next run of the same team starts without the limit.
        EXPECT_EQ(team.Run(0, 50, [](int, int, int) {}), 50);
    }
}

TEST(RowTeam, AnEndStopsHelpersThatAreTakingABandJustThen)
{
    // End lowers the end and lifts the limit. A helper that takes a band at that moment must
    // see the old limit or the new end, never the old end with the lifted limit. Eight
    // threads in 2-row bands, held at a limit; the moment every row below it is handed out,
    // while the helpers come back for more, the run is ended there, as a stop in a pixel loop
    // ends it. Any row from the end on is one that the stop should have left as it was.
    constexpr int kRows = 1 << 12, kPasses = 50000;
    int pastEnd = 0, shortOfEnd = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const int endAt = 8 + pass % 40;
        std::atomic<int> beyond{0};
        RowTeam team(8);
        team.SetLimit(endAt);
        bool ended = false;
        const int done = team.Run(
            0, kRows,
            [&](int, int last, int) {
                if (last > endAt)
                    beyond.fetch_add(1, std::memory_order_relaxed);
            },
            [&] {
                if (!ended && team.Handed() >= endAt) {
                    ended = true;
                    team.End(endAt);
                }
            },
            2);
        pastEnd += beyond.load() != 0;
        shortOfEnd += done != endAt;
    }
    EXPECT_EQ(pastEnd, 0) << "runs that handed out rows past their end, of " << kPasses;
    EXPECT_EQ(shortOfEnd, 0);
}

TEST(RowTeam, EndsAtALimitThatNothingRaises)
{
    for (int threads : {1, 6}) {
        Tally tally(500);
        RowTeam team(threads);
        team.SetLimit(120);
        const int done = team.Run(
            0, 500,
            [&](int first, int last, int) {
                for (int r = first; r < last; ++r)
                    ++tally.count[size_t(r)];
            },
            [] {}, 16);
        EXPECT_EQ(done, 120) << threads;
        EXPECT_EQ(tally.Rows(1), 120) << threads;
    }
}

TEST(RowTeam, APassStartedFromTheHookRunsAloneAndComplete)
{
    // A poll that processes events may paint, and a paint may start a pass of its own.
    RowTeam outer(4);
    Tally outerTally(800), innerTally(300);
    int innerThreads = 0, innerDone = -1;
    bool nested = false;
    outer.Run(
        0, 800,
        [&](int first, int last, int) {
            for (int r = first; r < last; ++r)
                ++outerTally.count[size_t(r)];
        },
        [&] {
            if (nested)
                return;
            nested = true;
            RowTeam inner(4);
            innerThreads = inner.Threads();
            innerDone = inner.Run(0, 300, [&](int first, int last, int worker) {
                EXPECT_EQ(worker, 0);
                for (int r = first; r < last; ++r)
                    ++innerTally.count[size_t(r)];
            });
        },
        8);
    EXPECT_EQ(innerThreads, 1);
    EXPECT_EQ(innerDone, 300);
    EXPECT_EQ(innerTally.Rows(1), 300);
    EXPECT_EQ(outerTally.Rows(1), 800);
}

TEST(RowTeam, KeepsItsHelpersFromPassToPass)
{
    {
        RowTeam warm(4);
        warm.Run(0, 100, [](int, int, int) {});
    }
    const int helpers = RowTeamHelpers();
    EXPECT_GE(helpers, 3);
    for (int pass = 0; pass < 300; ++pass) {
        Tally tally(64);
        RowTeam team(4);
        EXPECT_EQ(team.Run(
                      0, 64,
                      [&](int first, int last, int) {
                          for (int r = first; r < last; ++r)
                              ++tally.count[size_t(r)];
                      },
                      {}, 2),
                  64);
        ASSERT_EQ(tally.Rows(1), 64) << pass;
    }
    EXPECT_EQ(RowTeamHelpers(), helpers);
}

TEST(RowTeam, PassesOnTwoThreadsAtOnceEachDoEveryRow)
{
    std::atomic<int> wrong{0};
    auto passes = [&wrong] {
        for (int pass = 0; pass < 100; ++pass) {
            Tally tally(400);
            RowTeam team(4);
            const int done = team.Run(
                0, 400,
                [&](int first, int last, int) {
                    for (int r = first; r < last; ++r)
                        ++tally.count[size_t(r)];
                },
                {}, 8);
            if (done != 400 || tally.Rows(1) != 400)
                ++wrong;
        }
    };
    {
        std::jthread a(passes), b(passes);
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RowTeamDeathTest, TheProcessEndsWhileAPassOnAnotherThreadHoldsTheHelpers)
{
    // The pass never ends: its calling thread stays in a band or in its hook, and its helpers
    // wait at the limit. Ending the process must neither wait for them nor pull the team from
    // under them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> started{0}; // 1: the calling thread alone, 2: a helper has drawn
            std::atomic<bool> never{false};
            std::thread([&] {
                RowTeam team(4);
                if (team.Threads() == 1) {
                    started = 1;
                    started.notify_all();
                }
                team.SetLimit(64);
                bool first = true;
                team.Run(
                    0, 1000,
                    [&](int, int, int worker) {
                        if (worker == 0) {
                            never.wait(false);
                            return;
                        }
                        started = 2;
                        started.notify_all();
                    },
                    [&] {
                        if (!first)
                            never.wait(false);
                        first = false;
                    });
            }).detach();
            started.wait(0);
            std::exit(started.load() == 2 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RowTeam, SmallWorkTakesFewerThreads)
{
    ThreadCount eight(8);
    EXPECT_EQ(WorkerThreadsFor(1000, 10), 1);
    EXPECT_EQ(WorkerThreadsFor(int64_t(100) << 20, 3), 3) << "never more than the rows";
    EXPECT_EQ(WorkerThreadsFor(int64_t(100) << 20, 100000), 8);
    const int some = WorkerThreadsFor(int64_t(1) << 19, 1000);
    EXPECT_GT(some, 1);
    EXPECT_LT(some, 8);
}
