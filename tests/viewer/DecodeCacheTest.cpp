// The read-ahead's cache of decoded pictures: what it evicts to keep to its budget, by the plan.
#include "TDecodeCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace calyxa {
namespace {

// A picture of key "name" holding about `bytes` bytes (an 8-bit grey buffer of that many pixels).
std::shared_ptr<TDecodedImage> Picture(const std::string& name, int pixels)
{
    auto p = std::make_shared<TDecodedImage>();
    p->Key = {name, 0, false};
    p->Bitmap.Allocate(pixels, 1, TIEPixelFormat::ie8g);
    return p;
}

TImageKey Key(const std::string& name) { return {name, 0, false}; }

std::vector<TImageKey> Plan(std::initializer_list<const char*> names)
{
    std::vector<TImageKey> plan;
    for (const char* n : names)
        plan.push_back(Key(n));
    return plan;
}

std::string Held(const TDecodeCache& cache, std::initializer_list<const char*> names)
{
    std::string held;
    for (const char* n : names)
        if (cache.Contains(Key(n)))
            held += n;
    return held;
}

TEST(DecodeCache, CountsTheBytesItHolds)
{
    TDecodeCache cache(1 << 20);
    const auto a = Picture("a", 1000);
    cache.Add(a, {});
    cache.Add(Picture("b", 2000), {});
    EXPECT_EQ(cache.Bytes(), a->Bytes() + a->Bytes() + 1000);
    cache.Add(Picture("a", 3000), {}); // replaces a
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Bytes(), 2 * sizeof(TDecodedImage) + 5000);
    cache.Remove(Key("b"));
    EXPECT_EQ(cache.Bytes(), sizeof(TDecodedImage) + 3000);
    EXPECT_EQ(cache.Find(Key("a"))->Bitmap.Width(), 3000);
    EXPECT_EQ(cache.Find(Key("b")), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0u);
}

struct TEvictCase {
    const char* name;
    std::vector<const char*> added; // in this order, each 1000 pixels
    std::vector<TImageKey> plan;    // the plan at every add
    int room;                       // pictures the budget holds
    std::string held;               // of a..f, what stays
};

class DecodeCacheEviction : public testing::TestWithParam<TEvictCase> { };

TEST_P(DecodeCacheEviction, KeepsTheBudgetByThePlan)
{
    const TEvictCase& c = GetParam();
    const size_t one = Picture("x", 1000)->Bytes();
    TDecodeCache cache(one * static_cast<size_t>(c.room));
    for (const char* n : c.added) {
        cache.Add(Picture(n, 1000), c.plan);
        EXPECT_TRUE(cache.Bytes() <= cache.Budget() || cache.Count() == 1); // the wanted one alone
    }
    EXPECT_EQ(Held(cache, {"a", "b", "c", "d", "e", "f"}), c.held);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeCacheEviction,
                         testing::Values(
                             // Outside the plan, the oldest goes first.
                             TEvictCase{"oldest_outside_the_plan", {"a", "b", "c", "d"}, Plan({"d"}), 3, "bcd"},
                             // Within the plan, the latest in it goes first; outside ones before any in it.
                             TEvictCase{"plan_order", {"a", "b", "c", "d", "e"}, Plan({"c", "a", "e", "b"}), 3, "ace"},
                             TEvictCase{"outside_before_inside", {"f", "a", "b", "c"}, Plan({"a", "b", "c"}), 3, "abc"},
                             // The picture wanted now stays, even alone over the budget.
                             TEvictCase{"wanted_stays", {"a", "b"}, Plan({"a"}), 0, "a"}),
                         [](const testing::TestParamInfo<TEvictCase>& p) { return std::string(p.param.name); });

TEST(DecodeCache, TrimFollowsANewPlan)
{
    const size_t one = Picture("x", 1000)->Bytes();
    TDecodeCache cache(one * 3);
    for (const char* n : {"a", "b", "c"})
        cache.Add(Picture(n, 1000), Plan({"a", "b", "c"}));
    EXPECT_EQ(Held(cache, {"a", "b", "c", "d"}), "abc");
    cache.Add(Picture("d", 1000), Plan({"d", "c"}));
    EXPECT_EQ(Held(cache, {"a", "b", "c", "d"}), "bcd"); // a: outside and oldest
    cache.Trim(Plan({"b"}));                             // within the budget: nothing goes
    EXPECT_EQ(cache.Count(), 3u);
}

} // namespace
} // namespace calyxa
