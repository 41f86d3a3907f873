// A failed step told in the log: each kind of throw becomes one line, the
// files the step left unfinished follow it, and a stop passes through.

#include "Failure.h"
#include "FeatureTable.h"
#include "RegionTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <system_error>

using namespace vellaro;
using vellaro::test::RecordingHost;

// Runs small steps through logging_failure and compares the whole message list, so an extra line
// fails as surely as a missing one. The recording host keeps what is logged, and the RunContext
// carries removed_files from the step to the report. The FailureScope shapes the wording: a
// runtime_error opens with "오류" under Run but "내부 오류" under File.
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
        {"a full disk, in the user's words",
         [] {
             // The system's own message text differs between platforms, so the expected line
             // builds it from the same error code.
             throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "쓰기");
         },
         {"❌ 오류: 디스크에 빈 공간이 없습니다. 공간을 비운 뒤 다시 실행하세요. (쓰기: "
          + std::make_error_code(std::errc::no_space_on_device).message() + ")"}},
        {"a throw that is no exception", [] { throw 7; }, {"❌ 오류: 알 수 없는 오류"}},
    };
    const RegionTable regions;
    for (const Case &c : cases) {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
        // Only "done" expects no lines, so it must return true and the three throwing steps false.
        EXPECT_EQ(logging_failure(ctx, FailureScope::Run, c.step), c.lines.empty()) << c.name;
        EXPECT_EQ(host.messages(), c.lines) << c.name;
        for (const auto &line : host.lines)
            EXPECT_EQ(line.tag, LogTag::Error) << c.name;
    }

    // What the failed step removed is named after its line, and forgotten.
    RecordingHost host;
    RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
    // Capturing ctx by reference lets the step fill the same list that logging_failure reads after
    // the throw.
    EXPECT_FALSE(logging_failure(ctx, FailureScope::File, [&] {
        ctx.removed_files.push_back("/out/a.osm");
        throw std::runtime_error("x");
    }));
    // Only the file name is shown: "/out/a.osm" becomes "a.osm".
    EXPECT_EQ(
        host.messages(),
        (std::vector<std::string> {
            "❌ 내부 오류: x", "   🧹 완성되지 않은 파일을 지웠습니다: a.osm"}));
    // A path left here would be reported again by the next failure in this context.
    EXPECT_TRUE(ctx.removed_files.empty());
}

// A file's conversion tells the program's own faults apart from the data's.
TEST(Failure, AFileSaysWhoseFaultItIs)
{
    const RegionTable regions;
    struct Case
    {
        std::function<void()> step;
        std::string line;
    };
    // The ShapefileError text follows the mark with no "오류" label, unlike the other two.
    const Case cases[] = {
        {[] { throw std::logic_error("색인이 범위 밖"); }, "❌ 내부 오류: 색인이 범위 밖"},
        {[] { throw ShapefileError("a.shp", 0, "a.shp의 .dbf가 잘렸습니다."); },
         "❌ a.shp의 .dbf가 잘렸습니다."},
        {[] { throw 7; }, "❌ 내부 오류: 알 수 없는 오류"},
    };
    for (const Case &c : cases) {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
        EXPECT_FALSE(logging_failure(ctx, FailureScope::File, c.step));
        EXPECT_EQ(host.messages(), std::vector<std::string> {c.line});
    }
}

TEST(Failure, AStopPassesThrough)
{
    const RegionTable regions;
    RecordingHost host;
    RunContext ctx(host, AppPaths::under("/nonexistent"), regions);
    // Returning false here would make a stop look like an ordinary failed step.
    EXPECT_THROW(logging_failure(ctx, FailureScope::Run, [] { throw RunStopped {}; }), RunStopped);
    EXPECT_TRUE(host.lines.empty());
}
