// The queue that stores retrieved instances on workers: everything pushed is stored, an instance that
// cannot be stored is the error of the next call and nothing queued after it is stored, and a queue
// dropped half-way leaves whole files only.
#include "StudyFiles.h"
#include "TArchiveError.h"
#include "TRetrieveCache.h"
#include "TStoreQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;

// Builds a small DICOM file in the default study and series whose UID ends in n: instance 7 is the
// series UID followed by .7. The tests rely on this to find an instance by its number and to build
// it again for comparison.
std::vector<std::uint8_t> Instance(int n)
{
    test::StudyFile f = test::ArchiveFile();
    f.Instance = std::to_string(n);
    f.SopUID = f.SeriesUID + "." + f.Instance;
    const std::string bytes = test::StudyFileBytes(f);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class StoreQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/calyxa-store-queue-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Root = pattern;
    }
    void TearDown() override { fs::remove_all(Root); }
    // Counts files at any depth and of any name, so a partly written one is counted as well.
    size_t Files() const
    {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(Root))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    fs::path Root;
    const test::StudyFile Defaults = test::ArchiveFile();
};

TEST_F(StoreQueue, StoresEverythingPushedThroughAQueueSmallerThanOneInstance)
{
    TRetrieveCache cache(Root, 0);
    // Each instance is larger than the bound of one byte. A Push that waited until the whole
    // instance fitted would never return, so the queue has to let one through when it has nothing
    // else.
    TStoreQueue queue(cache, 1, 3);
    for (int i = 1; i <= 40; ++i)
        queue.Push(Instance(i), cache.SeriesFolder(Defaults.StudyUID, Defaults.SeriesUID));
    // The count and the files are looked at only after Finish, since until then workers may still
    // be storing.
    queue.Finish();
    EXPECT_EQ(queue.Stored(), 40);
    for (int i = 1; i <= 40; ++i)
        EXPECT_TRUE(cache.Has(Defaults.StudyUID, Defaults.SeriesUID, Defaults.SeriesUID + "." + std::to_string(i)));
}

TEST_F(StoreQueue, AnInstanceThatCannotBeStoredStopsTheRest)
{
    TRetrieveCache cache(Root, 0);
    const fs::path folder = cache.SeriesFolder(Defaults.StudyUID, Defaults.SeriesUID);
    // The second row's bytes are a valid instance; what is wrong is the folder, which names a
    // series the instance does not belong to.
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bad;
        fs::path Folder;
        const char* Error;
    } cases[] = {
        {"not DICOM", {'<', 'h', 't', 'm', 'l', '>'}, folder, "not a DICOM file"},
        {"another series", Instance(99), cache.SeriesFolder(Defaults.StudyUID, "1.2.3"), "another series"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With a single worker the bad instance, pushed first, is also handled first. A second
        // worker could store a good one beside it and the counts below would not be 0.
        TStoreQueue queue(cache, size_t(1) << 20, 1);
        queue.Push(c.Bad, c.Folder);
        try {
            // When the worker meets the bad instance is a matter of timing, so the error may come
            // from one of these pushes or from Finish; both are inside the try.
            for (int i = 1; i <= 200; ++i)
                queue.Push(Instance(i), folder);
            queue.Finish();
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::BadData);
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
        EXPECT_EQ(queue.Stored(), 0);
        // Both rows share one root, so a file left by the first would show up in the second as
        // well.
        EXPECT_EQ(Files(), 0u);
    }
}

TEST_F(StoreQueue, DroppedHalfWayLeavesWholeFilesOnly)
{
    TRetrieveCache cache(Root, 0);
    {
        // The bound is wide enough that pushing hardly waits, and the block ends without Finish,
        // so the destructor meets a queue that may still hold work.
        TStoreQueue queue(cache, size_t(64) << 20, 2);
        for (int i = 1; i <= 100; ++i)
            queue.Push(Instance(i), cache.SeriesFolder(Defaults.StudyUID, Defaults.SeriesUID));
    }
    size_t whole = 0;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        if (!e.is_regular_file())
            continue;
        ASSERT_EQ(e.path().extension(), ".dcm") << e.path();
        // Takes the number back out of the name by skipping the series UID and the dot after it: a
        // stem ending in .42 gives 42.
        const int n = std::stoi(e.path().stem().string().substr(Defaults.SeriesUID.size() + 1));
        EXPECT_EQ(fs::file_size(e.path()), Instance(n).size());
        ++whole;
    }
    // How many were stored before the drop depends on timing, so any number up to 100 is right;
    // what counts is that each file found is whole.
    EXPECT_LE(whole, 100u);
}

} // namespace
} // namespace calyxa::archive
