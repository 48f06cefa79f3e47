// The test server itself: it starts, takes our files, answers DICOMweb with authentication, and is
// gone when the object goes.
#include "OrthancServer.h"

#include <gtest/gtest.h>

#include <csignal>

namespace calyxa::test {
namespace {

TEST(OrthancServer, StartsTakesFilesAndStops)
{
    int httpPort = 0;
    {
        TOrthancServer server;
        ASSERT_TRUE(server.Started()) << server.Why();
        httpPort = server.HttpPort();
        std::string why;
        ASSERT_TRUE(server.Upload(std::filesystem::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm", &why)) << why;
        const THttpReply studies = server.Rest("GET", "/dicom-web/studies");
        EXPECT_EQ(studies.Status, 200);
        EXPECT_NE(studies.Body.find("0020000D"), std::string::npos) << studies.Body;
        // Authentication is on.
        EXPECT_EQ(LoopbackHttp(httpPort, "GET", "/dicom-web/studies", "").Status, 401);
    }
    EXPECT_EQ(LoopbackHttp(httpPort, "GET", "/system", "").Status, 0);
}

} // namespace
} // namespace calyxa::test
