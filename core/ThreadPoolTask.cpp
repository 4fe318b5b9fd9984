/*
 * Atomic running flag; clearing it hands the task to OnRelease.
 */
#include "core/ThreadPoolTask.h"

bool CThreadPoolTask::IsRunning() const { return running_.load(); }

void CThreadPoolTask::SetRunning(bool running) {
    running_.store(running);
    if (!running) {
        OnRelease();
    }
}
