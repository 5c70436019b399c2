// Helper threads with a stack of a fixed size (HelperThreads.h).
//
// The C library maps a new thread's stack as the asked size plus one guard
// page below it, never touched; a 2 MiB stack maps 2 MiB + 4 KiB of address
// space with 4 KiB pages.
#include "HelperThreads.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Helpers started and not yet joined, and the most they came to.
std::mutex countMutex;
int inUse = 0;
int highWater = 0;

void countStarted(int helpers)
{
    const std::lock_guard<std::mutex> lock(countMutex);
    inUse += helpers;
    highWater = std::max(highWater, inUse);
}

void* runHelper(void* helper)
{
    static_cast<std::function<void()>*>(helper)->operator()();
    return nullptr;
}

std::size_t pageBytes()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

} // namespace

double helperThreadBytes()
{
    return static_cast<double>(HelperStackBytes + pageBytes());
}

int coresOfThisProcess()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return CPU_COUNT(&cores);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

HelperThreads::~HelperThreads()
{
    joinAll();
}

bool HelperThreads::start(std::function<void()> work)
{
    auto helper = std::make_unique<Helper>();
    helper->work = std::move(work);
    // Room first: once the thread runs, keeping its record must not fail.
    helpers.reserve(helpers.size() + 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool started = pthread_attr_setstacksize(&attributes, HelperStackBytes) == 0
        && pthread_attr_setguardsize(&attributes, pageBytes()) == 0
        && pthread_create(&helper->id, &attributes, runHelper, &helper->work) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        helpers.push_back(std::move(helper));
        countStarted(1);
    }
    return started;
}

void HelperThreads::joinAll()
{
    for (const std::unique_ptr<Helper>& helper : helpers)
        pthread_join(helper->id, nullptr);
    countStarted(-static_cast<int>(helpers.size()));
    helpers.clear();
}

int helperThreadsInUse()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    return inUse;
}

int helperThreadsHighWater()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    return highWater;
}

void resetHelperThreadsHighWater()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    highWater = inUse;
}
