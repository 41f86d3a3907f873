// The Windows side of child processes: a job object per child, console control events.

#include "ChildProcess.h"

#include "ChildRegistry.h"
#include "PathText.h"
#include "Wide.h"

#include <csignal>
#include <cwctype>
#include <map>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace vellaro {

namespace child_registry {

void kill_native(Native native)
{
    TerminateJobObject(reinterpret_cast<HANDLE>(native), 1);
}

} // namespace child_registry

namespace {

// A kernel handle that closes itself.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE h)
        : h_(h == INVALID_HANDLE_VALUE ? nullptr : h)
    {
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    void reset(HANDLE h = nullptr)
    {
        if (h_)
            CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

std::runtime_error system_failure(const std::string &what)
{
    return std::runtime_error(what + " (Windows 오류 " + std::to_string(GetLastError()) + ")");
}

// One argument quoted so that the C runtime's command-line splitting gives it
// back unchanged: backslashes count only before a double quote.
std::wstring quote_argument(const std::wstring &arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring command_line(const ChildCommand &command)
{
    std::wstring line = L"\"" + command.program.wstring() + L"\"";
    for (const std::string &a : command.arguments) {
        line += L' ';
        const std::wstring wide = wide_from_utf8(a);
        line += command.argument_form == ArgumentForm::Verbatim ? wide : quote_argument(wide);
    }
    return line;
}

struct NameLess
{
    bool operator()(const std::wstring &a, const std::wstring &b) const
    {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};

// The inherited environment with `command.environment` put in; empty when
// nothing changes. A block of "name=value\0" entries ended by another "\0".
std::wstring environment_block(const ChildCommand &command)
{
    if (command.environment.empty())
        return {};
    std::map<std::wstring, std::wstring, NameLess> env;
    std::vector<std::wstring> hidden; // "=C:=C:\..." entries keep their place first
    if (wchar_t *block = GetEnvironmentStringsW()) {
        for (const wchar_t *e = block; *e; e += wcslen(e) + 1) {
            const std::wstring entry(e);
            const std::size_t eq = entry.find(L'=', 1);
            if (entry[0] == L'=' || eq == std::wstring::npos)
                hidden.push_back(entry);
            else
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto &[name, value] : command.environment)
        env[wide_from_utf8(name)] = wide_from_utf8(value);
    std::wstring out;
    for (const std::wstring &h : hidden)
        out += h + L'\0';
    for (const auto &[name, value] : env)
        out += name + L'=' + value + L'\0';
    return out + L'\0';
}

// A job that ends its processes when terminated or when its last handle
// closes (also when this program dies).
HANDLE new_job()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        throw system_failure("작업 개체를 만들 수 없습니다");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    return job;
}

struct Started
{
    Handle process;
    Handle job;
    std::uint64_t id = 0;
};

void start(const ChildCommand &command, HANDLE output, HANDLE input, ChildStop *stop,
           Started &started)
{
    std::wstring line = command_line(command);
    std::wstring env = environment_block(command);
    const std::wstring dir = command.working_dir.wstring();

    STARTUPINFOW si {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input;
    si.hStdOutput = output;
    si.hStdError = output;
    PROCESS_INFORMATION pi {};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;

    std::lock_guard lock(child_registry::start_mutex());
    started.job.reset(new_job());
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                        env.empty() ? nullptr : env.data(), dir.empty() ? nullptr : dir.c_str(),
                        &si, &pi))
        throw system_failure("프로그램을 시작할 수 없습니다: " + path_to_utf8(command.program));
    started.process.reset(pi.hProcess);
    Handle thread(pi.hThread);
    // In the job before it runs a single instruction, so nothing it starts escapes.
    AssignProcessToJobObject(started.job.get(), pi.hProcess);
    started.id
        = child_registry::add(reinterpret_cast<child_registry::Native>(started.job.get()), stop);
    ResumeThread(pi.hThread);
}

} // namespace

ChildResult run_child(const ChildCommand &command, ChildStop *stop)
{
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_raw = nullptr, write_raw = nullptr;
    if (!CreatePipe(&read_raw, &write_raw, &inherit, 0))
        throw system_failure("파이프를 만들 수 없습니다");
    Handle out_read(read_raw), out_write(write_raw);
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));

    Started started;
    start(command, out_write.get(), null_in.get(), stop, started);
    out_write.reset();
    null_in.reset();

    // Read on a thread of its own; when the child has ended, whatever it left
    // running ends with its job, which closes the pipe for the reader.
    std::string bytes;
    std::thread reader([&] {
        char buf[65536];
        DWORD n = 0;
        while (ReadFile(out_read.get(), buf, sizeof buf, &n, nullptr) && n > 0)
            bytes.append(buf, n);
    });
    WaitForSingleObject(started.process.get(), INFINITE);
    {
        std::lock_guard lock(child_registry::start_mutex());
        TerminateJobObject(started.job.get(), 1);
    }
    reader.join();
    const bool killed = child_registry::remove(started.id, stop);

    DWORD code = 0;
    GetExitCodeProcess(started.process.get(), &code);
    ChildResult result;
    result.exited_normally = !killed;
    result.exit_code = killed ? -1 : static_cast<int>(code);
    result.output = repaired_utf8(bytes);
    return result;
}

namespace {

std::mutex termination_mutex;
std::function<void(int)> termination_handler;

BOOL WINAPI on_console_event(DWORD event)
{
    std::function<void(int)> handler;
    {
        std::lock_guard lock(termination_mutex);
        handler = termination_handler;
    }
    if (!handler)
        return FALSE;
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    handler(interrupt ? SIGINT : SIGTERM); // on a thread the system made for this event
    return TRUE;
}

} // namespace

void on_termination_request(std::function<void(int signal)> handler)
{
    std::lock_guard lock(termination_mutex);
    const bool first = !termination_handler;
    termination_handler = std::move(handler);
    if (first)
        SetConsoleCtrlHandler(on_console_event, TRUE);
}

} // namespace vellaro
