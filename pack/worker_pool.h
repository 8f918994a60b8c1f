// Worker threads for the packer: jobs run on them, and the caller waits for each job it
// needs. The threads are per platform: worker_pool_posix.cpp (standard threads) and
// worker_pool_win32.cpp (the Windows build's threads), of which CMake builds one.
#pragma once

#include <memory>

class PoolJob {
public:
    virtual ~PoolJob() = default;
    // worker: 0 .. threads - 1; a worker runs one job at a time.
    virtual void run(int worker) = 0;

private:
    friend class WorkerPool;
    bool done = false;
};

class WorkerPool {
public:
    // At most one thread: no thread is started, and submit() runs the job at once.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return count; }
    // Jobs start in the order submitted.
    void submit(PoolJob* job);
    // Returns once the job has run.
    void wait(PoolJob* job);

    // Processors the system offers this process.
    static int coreCount();

private:
    // Per platform: queues the job for the threads.
    void enqueue(PoolJob* job);

    struct Impl;
    int count;
    std::unique_ptr<Impl> impl;
};
