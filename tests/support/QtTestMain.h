// The one runner of the Qt Test programs: it makes the application object, gives the run settings of
// its own (apart from the user's and from other suites running at the same time), runs each test
// class in turn and exits non-zero when one of them failed.
//
// A program of one class ends with CALYXA_QTEST_MAIN(ApplicationClass, TestClass); a program of
// several classes registers each with a static RegisterSuite<TestClass> and ends with
// CALYXA_QTEST_MAIN_REGISTERED(ApplicationClass).
#pragma once

#include <QApplication>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace calyxa::test {

using TSuiteFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TSuiteFactory>& Suites()
{
    static std::vector<TSuiteFactory> suites;
    return suites;
}

// A static object of this type adds its test class to the program.
template <class T>
struct RegisterSuite {
    RegisterSuite()
    {
        Suites().push_back([] { return std::make_unique<T>(); });
    }
};

template <class Application>
int RunQtSuites(int argc, char** argv, const std::vector<TSuiteFactory>& suites)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    int failed = 0;
    for (const TSuiteFactory& make : suites) {
        const std::unique_ptr<QObject> suite = make();
        failed += QTest::qExec(suite.get(), argc, argv) != 0 ? 1 : 0;
    }
    return failed;
}

} // namespace calyxa::test

#define CALYXA_QTEST_MAIN(Application, TestClass)                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return calyxa::test::RunQtSuites<Application>(                                                                 \
            argc, argv, {[] { return std::unique_ptr<QObject>(std::make_unique<TestClass>()); }});                     \
    }

#define CALYXA_QTEST_MAIN_REGISTERED(Application)                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return calyxa::test::RunQtSuites<Application>(argc, argv, calyxa::test::Suites());                             \
    }
