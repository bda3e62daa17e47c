#include "base/workers.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

namespace velmora {

// What the calling thread and the workers of one ordered run share, under
// its mutex: the next index to take, how many were consumed, and which slots
// hold a result.
struct Workers::OrderedRun {
    std::size_t count = 0;
    std::size_t window = 0;
    const std::function<void(std::size_t)>* produce = nullptr;
    std::mutex mutex;
    std::condition_variable produced;  // the calling thread waits for its index
    std::condition_variable freed;     // the workers wait for a free place in the window
    std::size_t next = 0;              // the first index no thread has taken
    std::size_t consumed = 0;
    std::vector<uint8_t> ready;  // per slot (index % window): its result is in
    bool stopped = false;        // the workers take no more indices

    // Produces index i, taken under the lock, and says it is ready.
    void Produce(std::unique_lock<std::mutex>& lock, std::size_t i) {
        lock.unlock();
        (*produce)(i);
        lock.lock();
        ready[i % window] = 1;
    }
    // A worker's share: indices in order while the window is not full.
    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            freed.wait(lock, [&] { return stopped || next == count || next < consumed + window; });
            if (stopped || next == count) return;
            Produce(lock, next++);
            produced.notify_one();
        }
    }
    // Waits until index i (the next to consume) is produced. Meanwhile the
    // calling thread produces too, the next index no worker has taken while
    // the window has room: with few threads it is one producer more.
    void Await(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (ready[i % window] == 0) {
            if (next < count && next < consumed + window)
                Produce(lock, next++);
            else
                produced.wait(lock, [&] { return ready[i % window] != 0; });
        }
    }
    void Consumed(std::size_t i) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ready[i % window] = 0;
            ++consumed;
        }
        freed.notify_one();
    }
    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        freed.notify_all();
    }
};

Workers::Workers(int threads) : wanted_(threads < 1 ? 1 : threads) {}

Workers::~Workers() {
    EndOrdered();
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
        ++batch_;
    }
    running_ = true;
    wake_.notify_all();
}

// Waits for the batch begun before; true when the blocks are to run on the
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

void Workers::Wait() {
    if (ordered_) ordered_->Stop();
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
            wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
            if (stopping_) return;
            seen = batch_;
        }
        RunBlocks();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

void Workers::BeginOrdered(std::size_t count, std::size_t window,
                           const std::function<void(std::size_t)>& produce) {
    EndOrdered();
    Wait();
    ordered_ = std::make_unique<OrderedRun>();
    OrderedRun& run = *ordered_;
    run.count = count;
    run.window = window;
    run.produce = &produce;
    run.ready.assign(window, 0);
    work_ = [&run](std::size_t) { run.Work(); };
    if (wanted_ > 1 && StartThreads()) Begin(threads_.size(), &work_);
}

void Workers::ConsumeOrdered(const std::function<bool(std::size_t)>& consume) {
    OrderedRun& run = *ordered_;
    try {
        for (std::size_t i = 0; i < run.count; ++i) {
            run.Await(i);
            const bool more = consume(i);
            run.Consumed(i);
            if (!more) break;
        }
    } catch (...) {
        EndOrdered();
        throw;
    }
    EndOrdered();
}

void Workers::EndOrdered() {
    if (!ordered_) return;
    ordered_->Stop();
    Wait();
    ordered_.reset();
    work_ = nullptr;
}

int JobThreads() {
    if (const char* text = std::getenv("VELMORA_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= 64) return static_cast<int>(value);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 12u));
}

}  // namespace velmora
