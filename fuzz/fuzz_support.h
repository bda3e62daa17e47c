// What the fuzz targets share: a private temporary folder, whole-file reads
// and writes, and a quiet standard error.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace velmora::fuzz {

namespace fs = std::filesystem;

// A folder of this process's own under the system's temporary folder, made on
// first use and removed when the process ends.
inline const fs::path& TempRoot() {
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        static struct Remover {
            fs::path dir;
            ~Remover() {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } remover{dir};
        return dir;
    }();
    return root;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "fuzz: cannot write " << path << '\n';
        std::abort();
    }
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything but `keep` is removed from the folder.
inline void ClearFolder(const fs::path& dir, std::initializer_list<std::string> keep) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep) kept = kept || name == k;
        if (!kept) fs::remove_all(entry.path());
    }
}

// Names in the folder, sorted, one per line; folders end with "/".
inline std::string Listing(const fs::path& dir) {
    std::string all;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
        all += fs::relative(it->path(), dir).string() + (it->is_directory() ? "/" : "") + "\n";
    return all;
}

// Standard error collected instead of shown, for the reports that come before
// the message file exists.
class CapturedErrors {
  public:
    CapturedErrors() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(old_); }
    std::string Text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* old_;
};

// Stops the run with a clear word when an expectation fails.
// It writes to the process's standard error directly, past any capture.
#define FUZZ_CHECK(condition, what)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", std::string(what).c_str(), \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

}  // namespace velmora::fuzz
