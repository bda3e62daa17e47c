// Text files as Velmora sees them: UTF-8 inside, code page 932 on disk.
// Lines are written with CR LF; a line read ends at LF, and one CR before it is
// dropped, so files saved with LF alone read the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velmora {

class TextReader {
public:
    // Opens the file for reading; a file that cannot be opened is a job failure.
    explicit TextReader(const std::string& path);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // True once no character is left to read, so a final line end makes no extra line.
    bool AtEnd();
    // The next line without its line end, valid until the next call.
    std::string_view ReadLine();
    void Close();

private:
    bool Fill();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    std::string decoded_;
};

class TextWriter {
public:
    enum class Mode { Create, Append };
    // Opens the file for output (created or replaced) or for appending; a file
    // that cannot be opened is a job failure.
    TextWriter(const std::string& path, Mode mode);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(std::string_view text);
    void WriteLine(std::string_view text) {
        Write(text);
        Write("\r\n");
    }
    void WriteNumber(int64_t value);
    // Flushes and closes; any error on the way is a job failure.
    void Close();
    const std::string& Path() const { return path_; }

private:
    void Flush();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::string encoded_;
};

}  // namespace velmora
