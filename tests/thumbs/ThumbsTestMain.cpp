// Runs every registered test class of the thumbnail library; the exit code is non-zero when one fails.
#include "ThumbsTestSuites.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto& make : calyxa::test::Suites()) {
        const std::unique_ptr<QObject> suite = make();
        failed += QTest::qExec(suite.get(), argc, argv) != 0 ? 1 : 0;
    }
    return failed;
}
