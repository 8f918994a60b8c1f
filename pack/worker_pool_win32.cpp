/*
 * The same pool on Win32 threads. Workers sleep on a semaphore that gets one count per queued job.
 * They take jobs under a critical section and mark them done under it. After each job they set an
 * auto-reset event that the caller's wait() sleeps on, and wait() rechecks its own job's flag. If
 * no thread can be created, the pool falls back to running jobs in the caller.
 */
#include <windows.h>

#include <deque>
#include <vector>

#include "pack/worker_pool.h"

// A semaphore counts the queued jobs (and, at the end, one release per thread to close);
// only the caller waits for jobs, so one auto-reset event tells it that some job is done.
struct WorkerPool::Impl {
    CRITICAL_SECTION lock;
    HANDLE queued = nullptr;
    HANDLE finished = nullptr;
    std::deque<PoolJob*> queue;
    bool closing = false;
    std::vector<HANDLE> threads;
    struct Start {
        Impl* impl;
        int worker;
    };
    // One Start per worker. The vector is sized before any thread is made and never resized, so
    // each thread's pointer stays valid.
    std::vector<Start> starts;

    static DWORD WINAPI threadMain(void* param) {
        const Start* s = static_cast<const Start*>(param);
        Impl& m = *s->impl;
        for (;;) {
            WaitForSingleObject(m.queued, INFINITE);
            EnterCriticalSection(&m.lock);
            // A count from the destructor's release can find the queue empty. Such a worker exits
            // only when closing is set, otherwise it waits again.
            if (m.queue.empty()) {
                LeaveCriticalSection(&m.lock);
                if (m.closing) return 0;
                continue;
            }
            PoolJob* job = m.queue.front();
            m.queue.pop_front();
            LeaveCriticalSection(&m.lock);
            job->run(s->worker);
            EnterCriticalSection(&m.lock);
            job->done = true;
            LeaveCriticalSection(&m.lock);
            // The event is set outside the lock. A signal meant for another job only makes the
            // waiting caller check its own flag again.
            SetEvent(m.finished);
        }
    }
};

WorkerPool::WorkerPool(int threads) : count(threads < 1 ? 1 : threads) {
    if (count == 1) return;
    impl = std::make_unique<Impl>();
    InitializeCriticalSection(&impl->lock);
    impl->queued = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    impl->finished = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    impl->starts.resize(static_cast<size_t>(count));
    // If the semaphore or the event could not be made, no thread starts, and the check below falls
    // back.
    for (int w = 0; w < count && impl->queued && impl->finished; w++) {
        impl->starts[static_cast<size_t>(w)] = Impl::Start{impl.get(), w};
        HANDLE t = CreateThread(nullptr, 0, Impl::threadMain, &impl->starts[static_cast<size_t>(w)],
                                0, nullptr);
        if (t != nullptr) impl->threads.push_back(t);
    }
    // count becomes 1, so submit() runs jobs inline and wait() returns at once.
    if (impl->threads.empty()) {  // no thread could be made: work in the caller
        if (impl->queued) CloseHandle(impl->queued);
        if (impl->finished) CloseHandle(impl->finished);
        DeleteCriticalSection(&impl->lock);
        impl.reset();
        count = 1;
    }
}

WorkerPool::~WorkerPool() {
    if (!impl) return;
    EnterCriticalSection(&impl->lock);
    impl->closing = true;
    LeaveCriticalSection(&impl->lock);
    // One count per thread, so every worker wakes, finds the queue empty and sees closing.
    ReleaseSemaphore(impl->queued, static_cast<LONG>(impl->threads.size()), nullptr);
    for (HANDLE t : impl->threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    CloseHandle(impl->queued);
    CloseHandle(impl->finished);
    DeleteCriticalSection(&impl->lock);
}

void WorkerPool::enqueue(PoolJob* job) {
    EnterCriticalSection(&impl->lock);
    impl->queue.push_back(job);
    LeaveCriticalSection(&impl->lock);
    ReleaseSemaphore(impl->queued, 1, nullptr);
}

void WorkerPool::wait(PoolJob* job) {
    if (!impl) return;
    for (;;) {
        EnterCriticalSection(&impl->lock);
        const bool done = job->done;
        LeaveCriticalSection(&impl->lock);
        if (done) return;
        // The event is auto-reset, so each wake uses up one signal. The loop goes on until this
        // job's flag is set.
        WaitForSingleObject(impl->finished, INFINITE);
    }
}

int WorkerPool::coreCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // dwNumberOfProcessors is unsigned, so the check catches only 0.
    return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}
