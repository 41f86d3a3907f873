// A small program for the worker tests: prints how many items a run converts
// side by side when not told, and how many threads a step takes for "every core".

#include "OrderedChunks.h"
#include "RunPlan.h"

#include <cstdio>

int main()
{
    std::printf("jobs=%d threads=%u\n", vellaro::RunSettings {}.jobs, vellaro::worker_count(0));
    return 0;
}
