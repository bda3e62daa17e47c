// A folder of its own for the files of one test, below the system's temporary
// folder, and the file helpers that go with it.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

namespace fs = std::filesystem;

class TempDir {
  public:
    // Creates a new, empty folder whose name begins with `prefix`; the rest of
    // the name keeps it apart from every other test's, in this process and in
    // others running at the same time.
    explicit TempDir(const std::string& prefix = "velmora-test");
    // Removes the folder and all it holds, whatever rights a test took away.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Dir() const { return dir_; }
    // The folder, or a path below it, as the UTF-8 text of a native path, with
    // the platform's separators.
    std::string Path(const std::string& relative = "") const;
    // Writes raw bytes to a file below the folder, creating folders on the way.
    fs::path Write(const std::string& relative, const std::string& bytes) const;
    // Reads a file below the folder as raw bytes; "<missing>" when it does not
    // exist, "<folder>" when it is a folder.
    std::string Read(const std::string& relative) const;
    // Whether anything stands at the path, a link that leads nowhere included.
    bool Exists(const std::string& relative) const;

  private:
    fs::path dir_;
};

// A path as UTF-8 text.
std::string Utf8(const fs::path& path);

// The whole file as raw bytes; "" when it is no regular file or cannot be opened.
std::string ReadFile(const fs::path& path);

}  // namespace velmora::test
