// The Windows side of the cores this process may use: its affinity mask and its job object's CPU
// cap.
#include "Cores.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace vellaro {

namespace {

// The cores of the process's affinity mask (which a job object's affinity
// limit narrows); none when the system does not say.
unsigned affinity_cores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 0;
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

// The cores a hard CPU-rate cap of the process's job object leaves of
// `cores`, rounded up; `cores` when there is no such cap.
unsigned within_job_rate(unsigned cores)
{
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate {};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof(rate),
                                  nullptr)
            == 0
        || (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) == 0
        || (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) == 0)
        return cores;
    // CpuRate is in hundredths of a percent of every core of the machine.
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    const unsigned long long share
        = (static_cast<unsigned long long>(rate.CpuRate) * machine + 9999) / 10000;
    return std::clamp(static_cast<unsigned>(share), 1u, cores);
}

} // namespace

unsigned usable_cores()
{
    unsigned cores = affinity_cores();
    if (cores == 0)
        cores = std::max(1u, std::thread::hardware_concurrency());
    return within_job_rate(cores);
}

} // namespace vellaro
