/*
 * Shares the numbered blocks of one task between a pool of threads and the calling thread. A round
 * is published under the mutex, sleeping workers notice its new number, and all then claim blocks
 * from one atomic counter. The round is over when the caller finds no block left and the count of
 * busy workers is zero, which must hold before the next round overwrites the shared task and
 * counts.
 */
#include "base/workers.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

namespace velmora {

Workers::~Workers() {
    Wait();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void Workers::RunBlocks() {
    // Each thread leaves after drawing one number past the end: three threads on five blocks leave
    // the counter at 8.
    for (std::size_t n = next_++; n < blocks_; n = next_++) (*task_)(n);
}

// False when no thread could be started: the caller then works alone.
bool Workers::StartThreads() {
    if (!threads_.empty()) return true;
    try {
        for (int n = 1; n < wanted_; ++n) threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
        // The system gives no more threads: the job goes on with those it has.
    }
    // The caller counts too, so five started threads give 6; with none started this becomes 1 and
    // later calls do not try again.
    wanted_ = static_cast<int>(threads_.size()) + 1;
    return !threads_.empty();
}

void Workers::Begin(std::size_t blocks, const std::function<void(std::size_t)>* task) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        blocks_ = blocks;
        next_ = 0;
        busy_ = threads_.size();
        ++round_;
    }
    running_ = true;
    wake_.notify_all();
}

// Waits for the round begun before; true when the blocks are to run on the
// calling thread alone.
bool Workers::Alone(std::size_t blocks) {
    Wait();
    return wanted_ == 1 || blocks <= 1 || !StartThreads();
}

void Workers::ForEach(std::size_t blocks, const std::function<void(std::size_t)>& task) {
    if (Alone(blocks)) {
        for (std::size_t n = 0; n < blocks; ++n) task(n);
        return;
    }
    Begin(blocks, &task);
    Wait();
}

void Workers::Start(std::size_t blocks, std::function<void(std::size_t)> task) {
    if (Alone(blocks)) {
        for (std::size_t n = 0; n < blocks; ++n) task(n);
        return;
    }
    started_ = std::move(task);
    Begin(blocks, &started_);
}

void Workers::Wait() {
    if (!running_) return;
    RunBlocks();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
    running_ = false;
}

void Workers::Serve() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing round numbers lets a worker that was not yet waiting when the wake-up came
            // still join the round.
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        RunBlocks();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

int JobThreads() {
    if (const char* text = std::getenv("VELMORA_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= 64) return static_cast<int>(value);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // The core count may be reported as 0 when it is unknown, which the clamp turns into 1.
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace velmora
