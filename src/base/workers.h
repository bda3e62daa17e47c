// Worker threads for the parts of a job that split into independent blocks:
// the layout's text is read and its lines counted in chunks, the blocks of
// track and fill lines read and drawn through ordered pipelines
// (base/pipeline.h), and the fab copies made in parts. The caller puts the
// blocks' results together in order, so that the files and every failure
// are those of one thread working alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class Workers {
  public:
    // `threads` counts the caller too: 1 (or less) runs every block on the
    // calling thread, the single-threaded reference. The threads start with
    // the first call that has more than one block, so a small job starts none.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int Threads() const { return wanted_; }
    // Runs task(0) to task(blocks - 1), on the workers and the calling
    // thread, and returns when all are done. A task must not throw. It ends
    // the taking of an ordered run begun before.
    void ForEach(std::size_t blocks, const std::function<void(std::size_t)>& task);

    // The core of Pipeline (base/pipeline.h), which is what callers use.
    // BeginOrdered starts produce(i) on the workers, at most `window` (1 to
    // count) indices produced and not yet consumed, and returns at once.
    // ConsumeOrdered calls consume(i) on the calling thread in index order
    // until it returns false or throws, and then ends the run. EndOrdered
    // ends a run begun: no index is taken any more, and the produces in
    // flight are waited for. Produce must not throw. While the calling thread
    // waits for the index due, it produces the next index no worker has
    // taken, within the window, itself: so a run ends even if no thread
    // starts, and also after ForEach.
    void BeginOrdered(std::size_t count, std::size_t window,
                      const std::function<void(std::size_t)>& produce);
    void ConsumeOrdered(const std::function<bool(std::size_t)>& consume);
    void EndOrdered();

  private:
    // Waits for the batch begun, if any, running what is left of it.
    void Wait();
    void Serve();
    void RunBlocks();
    bool StartThreads();
    bool Alone(std::size_t blocks);
    void Begin(std::size_t blocks, const std::function<void(std::size_t)>* task);

    struct OrderedRun;
    std::unique_ptr<OrderedRun> ordered_;  // the ordered run begun, if any
    std::function<void(std::size_t)> work_;  // its task for the workers

    int wanted_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    bool running_ = false;  // a batch is begun and not waited for
    std::size_t blocks_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;  // workers inside the current batch
    uint64_t batch_ = 0;    // counts the batches begun
    bool stopping_ = false;
};

// The number of threads a job uses: the value of VELMORA_THREADS when it is a
// number from 1 to 64, else the machine's cores up to 12. On the maximal
// board, in a folder on disk, 8 measured about a tenth faster than 6 and 6 a
// tenth faster than 4, and more no faster; the fab copies' checks, which
// compute more than they write, took 0.33 s at 8 and 0.31 s at 12 on 15
// cores, with 6 MiB more memory.
int JobThreads();

}  // namespace velmora
