/*
 * Pool on standard threads: workers take jobs from one mutex-guarded queue. A finished job is
 * marked done under the lock, and the finished condition wakes anyone waiting. The destructor sets
 * closing, wakes every worker and joins them all.
 */
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/worker_pool.h"

struct WorkerPool::Impl {
    std::mutex lock;
    std::condition_variable wake;      // a job was queued, or the pool closes
    std::condition_variable finished;  // a job is done
    std::deque<PoolJob*> queue;
    bool closing = false;
    std::vector<std::thread> threads;
};

// A thread count below 1 counts as 1, and one thread means no Impl, so jobs run inline.
WorkerPool::WorkerPool(int threads) : count(threads < 1 ? 1 : threads) {
    if (count == 1) return;
    impl = std::make_unique<Impl>();
    for (int w = 0; w < count; w++) {
        // impl is set before any thread starts, so the lambda can read it through this.
        impl->threads.emplace_back([this, w] {
            Impl& m = *impl;
            std::unique_lock<std::mutex> hold(m.lock);
            for (;;) {
                m.wake.wait(hold, [&] { return m.closing || !m.queue.empty(); });
                // A worker returns only once the queue is empty, so jobs still queued at close
                // still run.
                if (m.queue.empty()) return;
                PoolJob* job = m.queue.front();
                m.queue.pop_front();
                // The lock is free while the job runs, so other workers and enqueue can proceed.
                hold.unlock();
                job->run(w);
                hold.lock();
                job->done = true;
                m.finished.notify_all();
            }
        });
    }
}

WorkerPool::~WorkerPool() {
    if (!impl) return;
    {
        std::lock_guard<std::mutex> hold(impl->lock);
        impl->closing = true;
    }
    impl->wake.notify_all();
    for (std::thread& t : impl->threads) t.join();
}

void WorkerPool::enqueue(PoolJob* job) {
    {
        std::lock_guard<std::mutex> hold(impl->lock);
        impl->queue.push_back(job);
    }
    impl->wake.notify_one();
}

void WorkerPool::wait(PoolJob* job) {
    if (!impl) return;
    std::unique_lock<std::mutex> hold(impl->lock);
    // done is written under the same lock, so a job that finished before wait() returns at once.
    impl->finished.wait(hold, [&] { return job->done; });
}

int WorkerPool::coreCount() {
    // sysconf gives -1 on failure, which is held to 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}
