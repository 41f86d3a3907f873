// The platform layer: child processes (arguments, folder, environment, output,
// stopping one, ending all), repaired UTF-8 and the program folder. The same
// tests run on POSIX and, cross-built, on Windows.

#include "ChildProcess.h"
#include "PathText.h"
#include "ProgramFolder.h"
#include "ScriptFlavour.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace vellaro {
namespace {

fs::path probe()
{
    return program_folder() / executable_file_name("args_probe");
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A fresh folder under the system's temporary folder, of this test process
// alone (the same tests of another build may run at the same time and must not
// see its files); removed afterwards.
struct ScratchDir
{
    fs::path dir;
    explicit ScratchDir(const std::string &name)
    {
        std::random_device random;
        do {
            std::ostringstream unique;
            unique << "vellaro_platform_" << name << '_' << std::hex << random() << random();
            dir = fs::temp_directory_path() / path_from_utf8(unique.str());
        } while (!fs::create_directory(dir));
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The probe started by this platform's script interpreter rather than directly,
// so that it is a grandchild of run_child.
ChildCommand probe_through_interpreter()
{
    ChildCommand c;
    c.program = script_interpreter();
    if (script_flavour() == ScriptFlavour::WindowsCmd) {
        c.arguments = {"/d", "/s", "/c", "\"\"" + path_to_utf8(probe()) + "\"\""};
        c.argument_form = ArgumentForm::Verbatim;
    } else {
        c.arguments = {"-c", "\"$0\"", path_to_utf8(probe())};
    }
    return c;
}

TEST(RepairedUtf8, Table)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain ascii\r\n", "plain ascii\r\n"},
        {"지번 1-1", "지번 1-1"},
        {"\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"}, // outside the basic plane
        {"a\x80z", "a\uFFFDz"}, // lone continuation byte
        {"\xEA\xB0", "\uFFFD"}, // cut short at the end: one replacement
        {"\xEA\xB0z", "\uFFFDz"}, // cut short in the middle
        {"\xC0\xAF", "\uFFFD\uFFFD"}, // overlong form
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xFF\xFE", "\uFFFD\uFFFD"},
        {"\xB0\xA1\xB3\xAA", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // cp949 text is no UTF-8
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(repaired_utf8(in), out) << in;
}

TEST(ProgramFolder, HoldsTheRunningProgram)
{
    EXPECT_TRUE(fs::exists(probe())) << path_to_utf8(probe());
    EXPECT_TRUE(program_folder().is_absolute());
}

TEST(RunChild, ArgumentsFolderAndEnvironmentArriveUnchanged)
{
    const ScratchDir scratch("args");
    const fs::path work = scratch.dir / path_from_utf8("작업 폴더 (1) & 50%");
    fs::create_directories(work);

    ChildCommand c;
    c.program = probe();
    c.arguments = {"",
                   "two words",
                   "지번 산12-1",
                   "a&b|c<d>e^f",
                   "%PATH% !x! $HOME `id`",
                   "it's (x86)",
                   "quote \" inside",
                   "back\\slash\\",
                   "\\\\server\\share\\\"q\"",
                   "tab\there",
                   "--flag=C:\\Program Files\\x"};
    c.working_dir = work;
    c.environment = {{"PROBE_ENV", "VELLARO_TEST_VALUE"},
                     {"VELLARO_TEST_VALUE", "값 = 'x' & %y%"},
                     {"PROBE_EXIT", "3"}};
    const ChildResult r = run_child(c);

    std::vector<std::string> expected
        = {"cwd=" + path_to_utf8(fs::canonical(work)), "env VELLARO_TEST_VALUE=값 = 'x' & %y%"};
    for (const std::string &a : c.arguments)
        expected.push_back("arg=" + a);
    std::vector<std::string> got = lines_of(r.output);
    // The folder as the child names it; compared as the same folder.
    ASSERT_FALSE(got.empty());
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(path_from_utf8(got[0].substr(4)), work, ec)) << got[0];
    got[0] = expected[0];
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(r.exited_normally);
    EXPECT_EQ(r.exit_code, 3);
}

TEST(RunChild, MissingProgramThrows)
{
    ChildCommand c;
    c.program = probe().parent_path() / executable_file_name("no_such_program");
    EXPECT_THROW(run_child(c), std::runtime_error);
}

// Waits until `ready` holds, for at most `limit`; true when it held. The limit
// only turns a hang into a failure: a loaded machine takes far less.
template<class Ready>
bool wait_for(Ready ready, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Starts a hanging probe through the interpreter on a thread of its own and
// waits until it has reported in `report` (written once run_child has recorded
// it, since recording holds the start lock that ending children takes).
struct HangingChild
{
    std::atomic<bool> done = false;
    bool reported = false;
    ChildResult result;
    std::thread worker;

    HangingChild(const fs::path &report, ChildStop *stop)
    {
        ChildCommand c = probe_through_interpreter();
        c.environment = {{"PROBE_HANG", "1"}, {"PROBE_OUT", path_to_utf8(report)}};
        worker = std::thread([this, c, stop] {
            result = run_child(c, stop);
            done = true;
        });
        reported = wait_for([&] {
            std::error_code ec;
            const auto size = fs::file_size(report, ec);
            return done || (!ec && size > 0);
        });
    }
    // Waits for run_child to return; a child still running after the limit is
    // a failure, and is killed so that the test ends.
    void expect_ended(const char *after)
    {
        if (worker.joinable() && !wait_for([this] { return done.load(); }))
            ADD_FAILURE() << "the child was still running 120 s after " << after;
        end();
    }
    void end()
    {
        while (worker.joinable()
               && !wait_for([this] { return done.load(); }, std::chrono::seconds(1)))
            terminate_children();
        if (worker.joinable())
            worker.join();
    }
    ~HangingChild() { end(); }
};

TEST(RunChild, AStopEndsThatChildWithWhatItStarted)
{
    const ScratchDir scratch("stop");
    ChildStop stop;
    ChildStop other;
    HangingChild child(scratch.dir / "report.txt", &stop);
    ASSERT_TRUE(child.reported) << "the child did not report within 120 s";
    ASSERT_FALSE(child.done);
    other.request(); // a stop of no running child touches none
    EXPECT_FALSE(child.done);
    stop.request();
    child.expect_ended("its stop");
    EXPECT_TRUE(stop.requested());
    EXPECT_FALSE(child.result.exited_normally);
}

TEST(RunChild, AStopRequestedBeforeTheStartEndsTheChildAtOnce)
{
    const ScratchDir scratch("early_stop");
    ChildStop stop;
    stop.request();
    ChildCommand c = probe_through_interpreter();
    c.environment = {{"PROBE_HANG", "1"}};
    const ChildResult r = run_child(c, &stop);
    EXPECT_FALSE(r.exited_normally);
}

TEST(RunChild, TerminateChildrenEndsEveryRunningChild)
{
    const ScratchDir scratch("terminate");
    HangingChild first(scratch.dir / "first.txt", nullptr);
    HangingChild second(scratch.dir / "second.txt", nullptr);
    ASSERT_TRUE(first.reported && second.reported) << "a child did not report within 120 s";
    terminate_children();
    first.expect_ended("terminate_children");
    second.expect_ended("terminate_children");
    EXPECT_FALSE(first.result.exited_normally);
    EXPECT_FALSE(second.result.exited_normally);
}

TEST(TerminationRequest, ASignalReachesTheHandlerOnAThreadOfItsOwn)
{
    if (script_flavour() != ScriptFlavour::PosixShell)
        GTEST_SKIP() << "console events need a console; signals are a POSIX matter";
    std::atomic<int> calls = 0;
    const std::thread::id test_thread = std::this_thread::get_id();
    std::atomic<bool> other_thread = false;
    std::atomic<int> seen = 0;
    on_termination_request([&](int sig) {
        other_thread = std::this_thread::get_id() != test_thread;
        seen = sig;
        ++calls;
    });
    std::raise(SIGTERM);
    while (calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(seen, SIGTERM);
    on_termination_request([](int) {});
}

} // namespace
} // namespace vellaro
