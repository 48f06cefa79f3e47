#include "TRetrievalArrivals.h"
#include "TRetrieveCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;

TEST(RetrievalArrivals, TheFirstIsShownOnceWhileTheRetrievalRuns)
{
    TRetrievalArrivals a;
    EXPECT_FALSE(a.TakeFirst()); // nothing yet
    EXPECT_TRUE(a.Arrived("/c/1/1/a.dcm"));
    EXPECT_FALSE(a.Arrived("/c/1/1/b.dcm"));
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.TakeFirst(), fs::path("/c/1/1/a.dcm"));
    EXPECT_FALSE(a.TakeFirst()); // once
    const auto opening = a.End(true, "/c/1");
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->Folder, fs::path("/c/1"));
    EXPECT_EQ(opening->Keep, fs::path("/c/1/1/a.dcm")); // the picture on screen stays
    EXPECT_TRUE(a.Ended());
}

TEST(RetrievalArrivals, WhatOpensWhenTheRetrievalEnds)
{
    struct TCase {
        const char* Name;
        int Arrived;
        bool Succeeded;
        bool Opens;
    };
    for (const TCase& c :
         {TCase{"all in the cache already", 0, true, true}, TCase{"whole", 3, true, true},
          TCase{"cancelled after the first", 1, false, true}, TCase{"failed before any", 0, false, false}}) {
        TRetrievalArrivals a;
        for (int i = 0; i < c.Arrived; ++i)
            a.Arrived("/c/1/1/" + std::to_string(i) + ".dcm");
        const auto opening = a.End(c.Succeeded, "/c/1");
        EXPECT_EQ(opening.has_value(), c.Opens) << c.Name;
        if (opening) {
            EXPECT_EQ(opening->Keep, c.Arrived ? fs::path("/c/1/1/0.dcm") : fs::path()) << c.Name;
        }
        // A first arrival not shown before the end is not shown on its own after it: the opening
        // shows it.
        EXPECT_FALSE(a.TakeFirst()) << c.Name;
    }
    EXPECT_FALSE(TRetrievalArrivals().End(true, {})); // no folder: nothing to open
}

// Instances stored by several threads at once (as the DICOMweb client's store queue does) are each
// counted, and exactly one of them is the first.
TEST(RetrievalArrivals, StoresFromSeveralThreadsMakeOneFirst)
{
    const fs::path root = fs::temp_directory_path() / ("calyxa-arrivals-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::ifstream in(fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TRetrievalArrivals arrivals;
    std::atomic<int> firsts{0};
    {
        TRetrieveCache cache(root, 0);
        cache.OnStored([&](const fs::path& file) {
            if (arrivals.Arrived(file))
                ++firsts;
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 5; ++i)
                    cache.Store(bytes);
            });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(firsts.load(), 1);
    EXPECT_EQ(arrivals.Count(), 20);
    const auto first = arrivals.TakeFirst();
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::is_regular_file(*first));
    EXPECT_EQ(first->parent_path().parent_path().parent_path(), root);
    fs::remove_all(root);
}

} // namespace
} // namespace calyxa::archive
