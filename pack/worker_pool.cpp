/*
 * Without threads a submitted job runs in the caller and is marked done at once; otherwise it is
 * queued for the workers.
 */
#include "pack/worker_pool.h"

void WorkerPool::submit(PoolJob* job) {
    job->done = false;
    if (!impl) {
        job->run(0);
        job->done = true;
        return;
    }
    enqueue(job);
}
