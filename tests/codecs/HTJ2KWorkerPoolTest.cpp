// The HTJ2K codec's helper processes (THTJ2KWorkerPool, calyxa-htj2k-worker): frames decode in a
// helper that stays up between them, to the samples of the files' native twins; a helper that ends
// (killed, or of a frame) is replaced and the next frame decodes; a helper that does not answer is
// killed at the time limit; callers on several threads each get their own picture; the helpers end
// with the pool, and with the program when it dies without ending them.
#include "OpenJPHDecode.h"
#include "THTJ2KWorkerPool.h"
#include "TDataSetTree.h"
#include "TJ2KHeader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace calyxa {
namespace {

// A frame of a test file and the samples it must decode to (its native twin's).
struct TPictureCase {
    const char* Encoded; // under tests/data/dicom
    const char* Native;
};

const TPictureCase kPictures[] = {
    {"generated/CT_small_htj2k_lossless.dcm", "real/CT_small.dcm"},         // 128 x 128 signed 16-bit
    {"generated/SC_rgb_htj2k_lossless.dcm", "generated/SC_rgb_native.dcm"}, // 100 x 100 RGB, 8-bit
};

struct TPicture {
    std::vector<uint8_t> Codestream;
    THTJ2KJob Job;
    std::vector<uint8_t> Expected; // the result as DecodeWithOpenJPH lays it out
};

TPicture Load(const TPictureCase& c)
{
    const std::string folder = std::string(CALYXA_TESTDATA) + "/dicom/";
    const TDataSetTree encoded = TDataSetTree::ReadFile(folder + c.Encoded);
    TPicture p;
    if (const TDataElementNode* pixels = encoded.Find(0x7FE0, 0x0010))
        for (size_t i = 1; i < pixels->Fragments.size(); ++i) // [0] is the basic offset table
            p.Codestream.insert(p.Codestream.end(), pixels->Fragments[i].begin(), pixels->Fragments[i].end());
    TJ2KHeader header;
    EXPECT_EQ(ReadJ2KHeader(p.Codestream, header), TCodecStatus::Done) << c.Encoded;
    p.Job.Width = static_cast<int32_t>(header.Width);
    p.Job.Height = static_cast<int32_t>(header.Height);
    p.Job.Components = header.Components;
    p.Job.Precision = header.Precision;
    p.Job.Signed = header.Signed ? 1 : 0;
    const TDataSetTree native = TDataSetTree::ReadFile(folder + c.Native);
    const uint32_t size[2] = {static_cast<uint32_t>(header.Width), static_cast<uint32_t>(header.Height)};
    p.Expected.resize(8);
    std::memcpy(p.Expected.data(), size, 8);
    if (const TDataElementNode* pixels = native.Find(0x7FE0, 0x0010))
        p.Expected.insert(p.Expected.end(), pixels->Value.begin(), pixels->Value.end());
    EXPECT_EQ(p.Expected.size(), p.Job.ResultCapacity()) << c.Native;
    return p;
}

// Decodes p in the pool; the result, or empty when the outcome is not Done.
std::vector<uint8_t> Decode(THTJ2KWorkerPool& pool, const TPicture& p, TPoolOutcome& outcome, int timeoutMs = 30'000)
{
    std::vector<uint8_t> result;
    outcome = pool.Decode(p.Codestream, p.Job, timeoutMs,
                          [&](std::span<const uint8_t> r) { result.assign(r.begin(), r.end()); });
    return result;
}

// Whether process pid has ended (gone, or a zombie not yet waited for).
bool ProcessEnded(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ProcessEnded(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class HTJ2KWorkerPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        fProgram = THTJ2KWorkerPool::FindHelperProgram();
        ASSERT_FALSE(fProgram.empty()) << "calyxa-htj2k-worker is not built";
        for (const TPictureCase& c : kPictures)
            fPictures.push_back(Load(c));
    }
    // A stand-in helper: a shell script of `body` (in a scratch folder), as a helper that dies or
    // never answers.
    std::string Script(const std::string& body)
    {
        const std::filesystem::path path = std::filesystem::temp_directory_path()
            / ("calyxa-htj2k-helper-" + std::to_string(getpid()) + "-" + std::to_string(++fScripts));
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        fScriptPaths.push_back(path);
        return path.string();
    }
    void TearDown() override
    {
        for (const auto& p : fScriptPaths)
            std::filesystem::remove(p);
    }

    std::string fProgram;
    std::vector<TPicture> fPictures;
    int fScripts = 0;
    std::vector<std::filesystem::path> fScriptPaths;
};

TEST_F(HTJ2KWorkerPoolTest, DecodesFrameAfterFrameInOneHelper)
{
    THTJ2KWorkerPool pool(fProgram, 1);
    pid_t helper = -1;
    for (int round = 0; round < 3; ++round)
        for (const TPicture& p : fPictures) {
            TPoolOutcome outcome{};
            EXPECT_EQ(Decode(pool, p, outcome), p.Expected);
            EXPECT_EQ(outcome, TPoolOutcome::Done);
            ASSERT_EQ(pool.HelperPids().size(), 1u);
            if (helper < 0)
                helper = pool.HelperPids()[0];
            EXPECT_EQ(pool.HelperPids()[0], helper) << "the helper was started anew";
        }
}

// Killed between frames (and so, with the kill not yet seen, while it takes the next frame): the
// next frame decodes in a new helper, and the killed one does not stay a zombie.
TEST_F(HTJ2KWorkerPoolTest, AHelperKilledIsReplacedAndTheNextFrameDecodes)
{
    THTJ2KWorkerPool pool(fProgram, 1);
    for (int round = 0; round < 3; ++round) {
        TPoolOutcome outcome{};
        EXPECT_EQ(Decode(pool, fPictures[0], outcome), fPictures[0].Expected);
        ASSERT_EQ(outcome, TPoolOutcome::Done);
        ASSERT_EQ(pool.HelperPids().size(), 1u);
        const pid_t killed = pool.HelperPids()[0];
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        EXPECT_EQ(Decode(pool, fPictures[1], outcome), fPictures[1].Expected);
        EXPECT_EQ(outcome, TPoolOutcome::Done);
        ASSERT_EQ(pool.HelperPids().size(), 1u);
        EXPECT_NE(pool.HelperPids()[0], killed);
        EXPECT_TRUE(EndsWithin(killed, std::chrono::seconds(0))) << "the killed helper was not waited for";
    }
}

// Helpers that die on every frame, that never answer, or that cannot be started: Failed (a
// corrupt codestream to the codec), NoProcess; none of them is left running.
TEST_F(HTJ2KWorkerPoolTest, AHelperThatDiesOrHangsFailsTheFrameAndIsEnded)
{
    const struct {
        const char* Name;
        std::string Program;
        TPoolOutcome Outcome;
    } cases[] = {
        {"dies", Script("exit 3"), TPoolOutcome::Failed},
        {"hangs", Script("exec sleep 60"), TPoolOutcome::Failed},
        {"missing", "/nonexistent/calyxa-htj2k-worker", TPoolOutcome::NoProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THTJ2KWorkerPool pool(c.Program, 1);
        std::vector<pid_t> started;
        std::atomic<bool> decoding = true;
        std::thread watch([&] {
            while (decoding) {
                for (pid_t pid : pool.HelperPids())
                    if (std::find(started.begin(), started.end(), pid) == started.end())
                        started.push_back(pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        TPoolOutcome outcome{};
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(Decode(pool, fPictures[0], outcome, 400).empty());
        decoding = false;
        watch.join();
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_TRUE(pool.HelperPids().empty());
        // The hang is given up at the time limit, not the helper's sixty seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
        for (pid_t pid : started)
            EXPECT_TRUE(ProcessEnded(pid)) << pid;
    }
}

// Threads decoding two pictures at once through two helpers: each gets its own picture.
TEST_F(HTJ2KWorkerPoolTest, ConcurrentCallersGetTheirOwnPictures)
{
    THTJ2KWorkerPool pool(fProgram, 2);
    constexpr int kThreads = 4, kFrames = 6;
    std::atomic<int> wrong = 0, failed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFrames; ++i) {
                const TPicture& p = fPictures[static_cast<size_t>((t + i) % 2)];
                TPoolOutcome outcome{};
                const std::vector<uint8_t> result = Decode(pool, p, outcome);
                if (outcome != TPoolOutcome::Done)
                    ++failed;
                else if (result != p.Expected)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(pool.HelperPids().size(), 2u);
}

// The pool's end ends its helpers; a program that dies (SIGKILL) without ending its pool leaves no
// helper behind either: the helper sees its socket close.
TEST_F(HTJ2KWorkerPoolTest, HelpersEndWithThePoolAndWithTheProgram)
{
    std::vector<pid_t> helpers;
    {
        THTJ2KWorkerPool pool(fProgram, 1);
        TPoolOutcome outcome{};
        Decode(pool, fPictures[0], outcome);
        ASSERT_EQ(outcome, TPoolOutcome::Done);
        helpers = pool.HelperPids();
    }
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_TRUE(ProcessEnded(helpers[0]));

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) { // the program: starts a helper, says its pid, dies
        close(pipe[0]);
        auto* pool = new THTJ2KWorkerPool(fProgram, 1);
        TPoolOutcome outcome{};
        Decode(*pool, fPictures[0], outcome);
        const pid_t helper = pool->HelperPids().empty() ? -1 : pool->HelperPids()[0];
        if (write(pipe[1], &helper, sizeof(helper)) != sizeof(helper))
            _exit(1);
        raise(SIGKILL);
    }
    close(pipe[1]);
    pid_t helper = -1;
    EXPECT_EQ(read(pipe[0], &helper, sizeof(helper)), static_cast<ssize_t>(sizeof(helper)));
    close(pipe[0]);
    int status = 0;
    waitpid(program, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(EndsWithin(helper, std::chrono::seconds(20))) << "helper " << helper << " outlived its program";
}

} // namespace
} // namespace calyxa
