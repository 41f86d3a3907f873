// main() of the window tests: a QApplication (offscreen unless told
// otherwise), then GoogleTest. With
// VELLARO_APP_TEST_CHILD set, runs that child scenario instead.

#include "AppTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace vellaro::apptest {

namespace {

std::map<std::string, ChildScenario> &scenarios()
{
    static std::map<std::string, ChildScenario> all;
    return all;
}

} // namespace

bool register_child_scenario(const char *name, ChildScenario scenario)
{
    scenarios()[name] = scenario;
    return true;
}

} // namespace vellaro::apptest

int main(int argc, char **argv)
{
    // Window tests need no display unless a platform is asked for (test
    // discovery runs this program without the tests' environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char *child = std::getenv(vellaro::apptest::kChildScenarioVar)) {
        QApplication app(argc, argv);
        const auto &all = vellaro::apptest::scenarios();
        const auto it = all.find(child);
        return it == all.end() ? 2 : it->second();
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
