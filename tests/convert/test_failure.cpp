// A failed step told in the log: each kind of throw becomes one line, the
// files the step left unfinished follow it, and a stop passes through.

#include "Failure.h"
#include "RegionTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <system_error>

using namespace vellaro;
using vellaro::test::RecordingHost;

TEST(Failure, EachThrowBecomesOneLineWithTheFilesItLeft)
{
    struct Case
    {
        const char *name;
        std::function<void()> step;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"done", [] {}, {}},
        {"a failure that says why",
         [] { throw std::runtime_error("디스크가 꽉 찼습니다"); },
         {"❌ 오류: 디스크가 꽉 찼습니다"}},
        {"a system error",
         [] {
             throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "쓰기");
         },
         {"❌ 오류: 쓰기: " + std::make_error_code(std::errc::no_space_on_device).message()}},
        {"a throw that is no exception", [] { throw 7; }, {"❌ 오류: 알 수 없는 오류"}},
    };
    const RegionTable regions;
    for (const Case &c : cases) {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
        EXPECT_EQ(logging_failure(ctx, kRunFailure, c.step), c.lines.empty()) << c.name;
        EXPECT_EQ(host.messages(), c.lines) << c.name;
        for (const auto &line : host.lines)
            EXPECT_EQ(line.tag, LogTag::Error) << c.name;
    }

    // What the failed step removed is named after its line, and forgotten.
    RecordingHost host;
    RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
    EXPECT_FALSE(logging_failure(ctx, kFileFailure, [&] {
        ctx.removed_files.push_back("/out/a.osm");
        throw std::runtime_error("x");
    }));
    EXPECT_EQ(
        host.messages(),
        (std::vector<std::string> {
            "❌ 내부 오류: x", "   🧹 완성되지 않은 파일을 지웠습니다: a.osm"}));
    EXPECT_TRUE(ctx.removed_files.empty());
}

TEST(Failure, AStopPassesThrough)
{
    const RegionTable regions;
    RecordingHost host;
    RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
    EXPECT_THROW(logging_failure(ctx, kRunFailure, [] { throw RunStopped {}; }), RunStopped);
    EXPECT_TRUE(host.lines.empty());
}
