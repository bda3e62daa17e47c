#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace velmora::test {

namespace {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

}  // namespace

std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadFile(const fs::path& path) {
    // A folder opens like a file on POSIX, and its first read throws.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir(const std::string& prefix) {
    static std::atomic<int> serial{0};
    std::random_device seed;
    // The process id and the serial keep concurrent tests apart; the random part
    // and the retry step over folders that an earlier, crashed run left behind.
    do {
        dir_ =
            fs::temp_directory_path() / (prefix + "-" + std::to_string(ProcessId()) + "-" +
                                         std::to_string(serial++) + "-" + std::to_string(seed()));
    } while (!fs::create_directory(dir_));
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may take rights away; give them back so the folder can go.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

std::string TempDir::Path(const std::string& relative) const {
    fs::path path = relative.empty() ? dir_ : dir_ / fs::u8path(relative);
    return Utf8(path.make_preferred());
}

fs::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = dir_ / fs::u8path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TempDir::Read(const std::string& relative) const {
    fs::path path = dir_ / fs::u8path(relative);
    if (!fs::exists(path)) return "<missing>";
    if (fs::is_directory(path)) return "<folder>";
    return ReadFile(path);
}

bool TempDir::Exists(const std::string& relative) const {
    return fs::exists(fs::symlink_status(dir_ / fs::u8path(relative)));
}

}  // namespace velmora::test
