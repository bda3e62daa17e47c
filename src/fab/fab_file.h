// The files of the fab folder as they are written, and their clean-up: a run
// that fails takes the files it wrote along, since a set cut short is worse
// than none, and a job removes the copies of an earlier run when it starts
// (CheckFabCopies and RemoveEarlierFabCopies in fab/fab.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fab/fab.h"
#include "fab/writers.h"

namespace velmora::fab {

// The paths of the files a run has begun to write. Unless the run keeps
// them, they are removed when this ends, as it does when the run fails; the
// files are closed by then.
class WrittenFiles {
  public:
    WrittenFiles() = default;
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;

    void Note(const std::string& path) { paths_.push_back(path); }
    // The run has made every copy: the files stay, held by `copies` until the job ends.
    void HandOver(FabCopies& copies);

  private:
    std::vector<std::string> paths_;
    bool kept_ = false;
};

// A fab file, UTF-8 or ASCII without code page conversion, written as it is
// made. Its path is noted before it is opened, so that a run that fails
// removes what it wrote.
class FabFile {
  public:
    FabFile(std::string path, WrittenFiles& written);
    ~FabFile();
    FabFile(const FabFile&) = delete;
    FabFile& operator=(const FabFile&) = delete;

    void Put(std::string_view bytes);
    // Writes `bytes` again at `offset`, then goes on at the end.
    void Patch(uint64_t offset, std::string_view bytes);
    void Close();

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Writes the file at `path` as `make` makes its text, a piece at a time.
void WriteFabFile(const std::string& path, WrittenFiles& written,
                  const std::function<void(TextOut&)>& make);

// Creates the fab folder unless it is there.
void MakeFolder(const std::string& path);

}  // namespace velmora::fab
