// The Qt Test classes of the thumbnail library, run one after the other by one program.
#pragma once

#include <QObject>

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
    RegisterSuite() { Suites().push_back([] { return std::make_unique<T>(); }); }
};

} // namespace calyxa::test
