// What the POSIX builds share, the real one and the fuzz build's in-memory
// one: the process setup, the command line, the message box on standard error
// and code page 932 through iconv.
#include <iconv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "base/end_request.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// Only the flag: the job answers it at its own checkpoints.
extern "C" void NoteEndRequest(int signal) {
    end_request::pending.store(static_cast<int>(signal == SIGHUP ? EndRequest::Hangup
                                                : signal == SIGINT ? EndRequest::Interrupt
                                                                   : EndRequest::Terminate),
                               std::memory_order_relaxed);
}

}  // namespace

int ThreadsThatFit(int wanted, uint64_t jobBytes) {
    struct rlimit space {};
    if (wanted <= 1 || ::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return wanted;
    // A thread's stack is the size of the main one's limit (8 MiB when it has
    // none); the C library gives a thread a heap of up to 64 MiB.
    struct rlimit stack {};
    uint64_t stackBytes = uint64_t{8} << 20;
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        stackBytes = std::max<uint64_t>(stack.rlim_cur, 1 << 20);
    const uint64_t perThread = stackBytes + (uint64_t{64} << 20);
    // The address space that is free now tells: a reservation of the space
    // the threads and the job need, given back at once.
    for (int threads = wanted; threads > 1; --threads) {
        const uint64_t bytes = jobBytes + perThread * static_cast<uint64_t>(threads - 1);
        if (bytes > SIZE_MAX) continue;
        void* reserved = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED) continue;
        ::munmap(reserved, static_cast<std::size_t>(bytes));
        return threads;
    }
    return 1;
}

void PrepareProcess() {
#if defined(__GLIBC__)
    // Buffers of a megabyte and more come from the system and go back to it
    // when freed. Left to itself, glibc raises that threshold once such a
    // buffer is freed and keeps the later ones in each thread's own heap, so
    // that the peaks of the job's threads add up.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a pipe whose reader is gone fails like any other write.
    std::signal(SIGPIPE, SIG_IGN);
    // No SA_RESTART: a write or open that waits (a FIFO, a full pipe) returns,
    // so that the job can answer.
    struct sigaction action {};
    action.sa_handler = NoteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

char PathSeparator() { return '/'; }

std::size_t NameLength(std::string_view name) { return name.size(); }

std::string ArgumentText(int argc, char** argv) {
    if (argc < 2) return {};
    std::string text = "\"";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    text += '"';
    return text;
}

void ShowMessageBox(const std::string& text, const std::string& title) {
    std::string shown = title + "\n";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    std::cerr << shown << '\n' << std::flush;
}

namespace {

// One converter per direction, opened on first use and kept for the process.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on a bad sequence calls onBad(out) and skips one byte when
    // it returns true, or stops and returns false.
    template <typename OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!onBad(out)) return false;
            ++src;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

  private:
    iconv_t cd_;
};

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

void DecodeCp932(std::string_view bytes, std::string& utf8) {
    utf8.clear();
    if (IsAscii(bytes)) {
        utf8.assign(bytes);
        return;
    }
    static Converter decoder("UTF-8", "CP932");
    decoder.Run(bytes, utf8, [](std::string& out) {
        out += "\xEF\xBF\xBD";
        return true;
    });
}

bool EncodeCp932(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    if (IsAscii(utf8)) {
        bytes.assign(utf8);
        return true;
    }
    // iconv gives these characters look-alike codes that Windows-31J does not
    // have (the yen sign as 0x5C among them); they are not written, as on Windows.
    static constexpr std::string_view kNoCode[] = {
        "\u00A2", "\u00A3", "\u00A5", "\u00AC", "\u2014", "\u2016", "\u203E", "\u2212", "\u301C",
    };
    std::size_t stop = utf8.size();
    for (std::string_view character : kNoCode) stop = std::min(stop, utf8.find(character));
    static Converter encoder("CP932", "UTF-8");
    bool whole = encoder.Run(utf8.substr(0, stop), bytes, [](std::string&) { return false; });
    return whole && stop == utf8.size();
}

}  // namespace velmora::platform
