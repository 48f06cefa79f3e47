/*
 * Checks the on-disk cache of retrieved DICOM instances against a real directory and two sample
 * files, a CT and an MR. Bytes given to Store, or a file written under a temporary name and given
 * to StoreFile, must end at study/series/instance.dcm below the root, and refused data must leave
 * no file. The state lives on disk, so several cache objects over one root see the same studies.
 * That is how the trimming test fills the root without a limit and then trims it with smaller
 * ones.
 */
#include "TArchiveError.h"
#include "TRetrieveCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes through stream buffer iterators, which skip no white space. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RetrieveCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests apart when they run at the same time. The
        // directory is cleared first because an earlier run that was killed may have left one with
        // the same id.
        FRoot = fs::temp_directory_path()
            / ("calyxa-cache-test-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
    }
    void TearDown() override { fs::remove_all(FRoot); }
    fs::path FRoot;
    const fs::path FCt = fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm";
    const fs::path FMr = fs::path(CALYXA_TESTDATA) / "dicom/real/MR_small.dcm";
};

// Goes into hidden directories too, so a forgotten temporary file is listed beside the stored
// ones. The iterator throws if root does not exist.
std::vector<fs::path> FilesBelow(const fs::path& root)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), root));
    return files;
}

TEST_F(RetrieveCache, StoresUnderStudySeriesAndInstanceAndKnowsItHasIt)
{
    TRetrieveCache cache(FRoot, 0);
    const auto bytes = ReadAll(FCt);
    const fs::path stored = cache.Store(bytes);
    EXPECT_EQ(ReadAll(stored), bytes);
    ASSERT_EQ(stored.extension(), ".dcm");
    // stem drops only what follows the last dot, so the dots of the UID survive: 1.2.3.dcm gives
    // 1.2.3.
    const std::string sop = stored.stem().string();
    const std::string series = stored.parent_path().filename().string();
    const std::string study = stored.parent_path().parent_path().filename().string();
    EXPECT_EQ(stored.parent_path().parent_path().parent_path(), FRoot);
    EXPECT_TRUE(cache.Has(study, series, sop));
    // One digit more makes another UID with the same beginning, which must not count as a match.
    EXPECT_FALSE(cache.Has(study, series, sop + "1"));
    // Stored again: the same file, whole.
    EXPECT_EQ(cache.Store(bytes), stored);
    EXPECT_EQ(FilesBelow(FRoot).size(), 1u);
}

TEST_F(RetrieveCache, RefusesWhatIsNotDicomAndLeavesNothing)
{
    TRetrieveCache cache(FRoot, 0);
    auto bytes = ReadAll(FCt);
    // The 200 bytes are long enough for a preamble but have no DICM mark after it; the 140 bytes
    // have the mark and then end 8 bytes later.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(200, 'x'),
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 140), // the preamble and a cut meta header
    };
    for (const auto& b : bad) {
        try {
            cache.Store(b);
            ADD_FAILURE() << "stored " << b.size() << " bytes";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::BadData) << e.what();
        }
    }
    EXPECT_TRUE(FilesBelow(FRoot).empty());
}

TEST_F(RetrieveCache, TellsEachInstanceWholeInPlaceAndNothingOfWhatItRefuses)
{
    TRetrieveCache cache(FRoot, 0);
    std::vector<fs::path> told;
    std::vector<std::uintmax_t> sizes; // as the file was when told
    // The size is taken inside the callback, because only there can it show that the file was
    // already whole under its final name when it was told.
    cache.OnStored([&](const fs::path& file) {
        told.push_back(file);
        sizes.push_back(fs::file_size(file));
    });
    const fs::path ct = cache.Store(ReadAll(FCt));
    // The other way in: the caller writes the file under a name the cache hands out, and StoreFile
    // then puts it in place.
    const fs::path written = cache.TemporaryName();
    fs::copy_file(FMr, written);
    const fs::path mr = cache.StoreFile(written);
    EXPECT_THROW(cache.Store(std::vector<std::uint8_t>(200, 'x')), TArchiveError);
    EXPECT_THROW(cache.Store(ReadAll(FCt), {"1.2.3", {}, {}}), TArchiveError); // another study than asked
    // Exactly two entries in the order stored; the two refused calls add none.
    EXPECT_EQ(told, (std::vector<fs::path>{ct, mr}));
    EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{fs::file_size(FCt), fs::file_size(FMr)}));
}

TEST_F(RetrieveCache, UidsThatCouldLeaveTheCacheAreRefused)
{
    // An absolute path such as /1.2 would replace the root when joined to it, and .. would climb
    // out of it. The long one is made of digits and dots but has 74 characters, over DICOM's 64.
    for (const char* uid : {"", "..", "../1.2", "1.2/3", "/1.2", ".1", "1.2.3a",
                            "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27.28"})
        EXPECT_THROW(TRetrieveCache::SafeUid(uid), TArchiveError) << uid;
    EXPECT_EQ(TRetrieveCache::SafeUid("1.2.840.10008.1.2"), "1.2.840.10008.1.2");
}

TEST_F(RetrieveCache, TrimDropsTheStudiesOpenedLeastRecentlyButNeverTheOneKept)
{
    TRetrieveCache unlimited(FRoot, 0);
    const fs::path ct = unlimited.Store(ReadAll(FCt));
    const fs::path mr = unlimited.Store(ReadAll(FMr));
    const std::string ctStudy = ct.parent_path().parent_path().filename().string();
    const std::string mrStudy = mr.parent_path().parent_path().filename().string();
    // With both files in one study, trimming could not drop one and keep the other.
    ASSERT_NE(ctStudy, mrStudy);
    unlimited.Touch(ctStudy);
    // Keeps the two times of opening apart even where the file system's clock is coarse.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unlimited.Touch(mrStudy);
    // Room for one of them: the one opened first goes.
    TRetrieveCache capped(FRoot,
                          fs::file_size(ct) > fs::file_size(mr) ? fs::file_size(ct) + 100 : fs::file_size(mr) + 100);
    // The cap is the larger file plus 100 bytes, so either study fits but not both. Files of 300
    // and 200 bytes would give a cap of 400 against a total of 500.
    capped.Trim();
    EXPECT_FALSE(fs::exists(ct));
    EXPECT_TRUE(fs::exists(mr));
    // A cap of one byte drops everything but the study kept.
    TRetrieveCache tiny(FRoot, 1);
    // The MR study is over the cap too and stays only because it is named; the same call without
    // the name, below, removes it.
    tiny.Trim(mrStudy);
    EXPECT_TRUE(fs::exists(mr));
    tiny.Trim();
    EXPECT_FALSE(fs::exists(mr));
}

TEST_F(RetrieveCache, LeftoversOfAnEarlierRunAreRemoved)
{
    TRetrieveCache cache(FRoot, 0);
    const fs::path leftover = FRoot / ".partial" / "1-2-3.part";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // Trim runs. It is written after the cache was built, which leaves its removal to Trim.
    std::ofstream(leftover) << "half an instance";
    cache.Trim();
    EXPECT_FALSE(fs::exists(leftover));
}

} // namespace
} // namespace calyxa::archive
