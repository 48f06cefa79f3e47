#include "ParallelRows.h"
#include "TRowBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdint>
#include <thread>
#include <vector>

using namespace calyxa;

namespace {

// The callers' own threads; every other thread that runs a part is one of the budget's.
thread_local bool tCaller = false;

struct RowsCase {
    const char* name;
    size_t rows;
    size_t minRows;
    int budget;
};

class ParallelRowsTest : public ::testing::TestWithParam<RowsCase> { };

// Several callers at once on one budget: every row of every caller runs exactly once, no more extra
// threads than the budget run parts at any moment, and the budget is whole again afterwards.
TEST_P(ParallelRowsTest, RunsEveryRowOnceWithinTheBudget)
{
    const RowsCase& c = GetParam();
    constexpr int kCallers = 4;
    constexpr int kRounds = 20;
    TRowBudget budget(c.budget);
    std::vector<std::unique_ptr<std::atomic<int>[]>> counts;
    for (int k = 0; k < kCallers; ++k) {
        counts.push_back(std::make_unique<std::atomic<int>[]>(c.rows));
        for (size_t r = 0; r < c.rows; ++r)
            counts.back()[r] = 0;
    }
    std::atomic<int> extraNow{0};
    std::atomic<int> extraPeak{0};
    std::vector<std::thread> callers;
    for (int k = 0; k < kCallers; ++k)
        callers.emplace_back([&, k] {
            tCaller = true;
            for (int round = 0; round < kRounds; ++round)
                ParallelRows(
                    c.rows, c.minRows,
                    [&](size_t begin, size_t end) {
                        if (!tCaller) {
                            const int now = ++extraNow;
                            int peak = extraPeak.load();
                            while (now > peak && !extraPeak.compare_exchange_weak(peak, now)) {
                            }
                        }
                        for (size_t r = begin; r < end; ++r)
                            ++counts[static_cast<size_t>(k)][r];
                        if (!tCaller)
                            --extraNow;
                    },
                    budget);
        });
    for (std::thread& t : callers)
        t.join();
    for (int k = 0; k < kCallers; ++k)
        for (size_t r = 0; r < c.rows; ++r)
            ASSERT_EQ(counts[static_cast<size_t>(k)][r].load(), kRounds) << "caller " << k << " row " << r;
    EXPECT_LE(extraPeak.load(), c.budget);
    EXPECT_EQ(budget.Available(), c.budget);
}

INSTANTIATE_TEST_SUITE_P(Budgets, ParallelRowsTest,
                         ::testing::Values(RowsCase{"no_budget", 100, 1, 0}, RowsCase{"budget_of_one", 1000, 8, 1},
                                           RowsCase{"budget_of_three", 997, 1, 3},
                                           RowsCase{"fewer_rows_than_threads", 2, 1, 3},
                                           RowsCase{"rows_below_the_part_size", 50, 64, 3},
                                           RowsCase{"no_rows", 0, 1, 2}),
                         [](const ::testing::TestParamInfo<RowsCase>& p) { return std::string(p.param.name); });

TEST(TRowBudget, TakesNoMoreThanItHasAndGetsItBack)
{
    TRowBudget budget(3);
    EXPECT_EQ(budget.Take(2), 2);
    EXPECT_EQ(budget.Take(5), 1);
    EXPECT_EQ(budget.Take(1), 0);
    budget.Give(3);
    EXPECT_EQ(budget.Available(), 3);
    EXPECT_EQ(TRowBudget(-2).Size(), 0);
}

// A budget spent elsewhere leaves the whole work on the caller's thread.
TEST(ParallelRows, RunsOnTheCallersThreadWhenTheBudgetIsSpent)
{
    TRowBudget budget(2);
    ASSERT_EQ(budget.Take(2), 2);
    const std::thread::id caller = std::this_thread::get_id();
    int parts = 0;
    ParallelRows(
        1000, 1,
        [&](size_t begin, size_t end) {
            ++parts;
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(begin, 0u);
            EXPECT_EQ(end, 1000u);
        },
        budget);
    EXPECT_EQ(parts, 1);
    budget.Give(2);
}

// The process's own budget, whose threads outlive the calls: callers side by side share it, and it
// is whole again when they are done.
TEST(ParallelRows, SharesTheProcesssBudgetBetweenCallers)
{
    TRowBudget& shared = TRowBudget::Shared();
    constexpr size_t kRows = 4096;
    std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(kRows, 0));
    std::vector<std::thread> callers;
    for (size_t k = 0; k < rows.size(); ++k)
        callers.emplace_back([&, k] {
            for (int round = 0; round < 10; ++round)
                ParallelRows(kRows, 16, [&](size_t begin, size_t end) {
                    for (size_t r = begin; r < end; ++r)
                        ++rows[k][r];
                });
        });
    for (std::thread& t : callers)
        t.join();
    for (const std::vector<uint8_t>& r : rows)
        EXPECT_EQ(r, std::vector<uint8_t>(kRows, 10));
    EXPECT_EQ(shared.Available(), shared.Size());
}

} // namespace
