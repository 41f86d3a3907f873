#include "ChildProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace vellaro {

namespace {

QString qstring_from_path(const fs::path &p)
{
#ifdef _WIN32
    return QString::fromStdWString(p.wstring());
#else
    return QString::fromStdString(path_to_utf8(p));
#endif
}

// What is needed to end one running child with everything it started.
struct RunningChild
{
#ifdef _WIN32
    HANDLE job = nullptr;
#else
    pid_t group = 0;
#endif
};

class ChildRegistry
{
public:
    static ChildRegistry &instance()
    {
        static ChildRegistry registry;
        return registry;
    }

    std::mutex mutex; // held while a child starts, so none escapes terminate_all
    std::map<std::uint64_t, RunningChild> running;
    std::uint64_t next_id = 1;

    void terminate_all()
    {
        std::lock_guard lock(mutex);
        for (const auto &[id, child] : running) {
#ifdef _WIN32
            TerminateJobObject(child.job, 1);
#else
            ::kill(-child.group, SIGKILL);
#endif
        }
    }
};

#ifdef _WIN32
// A job that kills its processes when terminated or when its last handle
// closes (also when this program dies), holding the child with `pid`.
HANDLE job_for(qint64 pid)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (process) {
        AssignProcessToJobObject(job, process);
        CloseHandle(process);
    }
    return job;
}
#endif

} // namespace

ChildResult run_child(const ChildCommand &command)
{
    QProcess process;
    process.setProgram(qstring_from_path(command.program));
#ifdef _WIN32
    if (!command.native_arguments.empty())
        process.setNativeArguments(QString::fromStdString(command.native_arguments));
    else
#endif
    {
        QStringList args;
        for (const std::string &a : command.arguments)
            args << QString::fromStdString(a);
        process.setArguments(args);
    }
    process.setWorkingDirectory(qstring_from_path(command.working_dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!command.environment.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : command.environment)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(env);
    }

#ifdef _WIN32
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags &= ~DWORD(CREATE_NEW_CONSOLE);
        args->flags |= CREATE_NO_WINDOW;
    });
#else
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: async-signal-safe calls only.
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the parent died before prctl took effect
            ::_exit(127);
#endif
    });
#endif

    ChildRegistry &registry = ChildRegistry::instance();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(registry.mutex);
        process.start();
        if (!process.waitForStarted(-1))
            throw std::runtime_error("cannot start " + path_to_utf8(command.program) + ": "
                                     + process.errorString().toStdString());
        RunningChild child;
#ifdef _WIN32
        child.job = job_for(process.processId());
#else
        child.group = pid_t(process.processId());
#endif
        id = registry.next_id++;
        registry.running.emplace(id, child);
    }

    // Keep draining the pipe while the child runs, so it never blocks on a full
    // pipe; the bytes are decoded once at the end, so a character split across
    // two reads is not taken for a bad one.
    QByteArray bytes;
    while (process.waitForReadyRead(-1))
        bytes += process.readAll();
    process.waitForFinished(-1);
    bytes += process.readAll();

    {
        std::lock_guard lock(registry.mutex);
        const auto it = registry.running.find(id);
#ifdef _WIN32
        if (it->second.job)
            CloseHandle(it->second.job);
#endif
        registry.running.erase(it);
    }

    ChildResult result;
    result.exited_normally = process.exitStatus() == QProcess::NormalExit;
    result.exit_code = result.exited_normally ? process.exitCode() : -1;
    result.output = QString::fromUtf8(bytes).toStdString();
    return result;
}

#ifdef _WIN32
fs::path command_interpreter()
{
    wchar_t system_dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return fs::path(L"cmd.exe");
    return fs::path(std::wstring(system_dir, n)) / L"cmd.exe";
}
#endif

void terminate_children()
{
    ChildRegistry::instance().terminate_all();
}

} // namespace vellaro
