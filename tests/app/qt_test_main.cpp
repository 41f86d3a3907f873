// main() of the window tests: a QApplication (offscreen unless told
// otherwise), then GoogleTest. With
// VELLARO_APP_TEST_CHILD set, runs that child scenario instead.

#include "AppTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    // Outside a desktop session (CI, a root shell) Qt wants a runtime folder
    // of the user's and warns at every start without one: the tests get their own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::filesystem::path runtime
            = std::filesystem::path(VELLARO_BINARY_DIR) / "test-scratch" / "xdg-runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    }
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
