// Text files as Velmora sees them: UTF-8 inside, code page 932 on disk.
// Lines are written with CR LF; a line read ends at LF, and one CR before it is
// dropped, so files saved with LF alone read the same.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/chars.h"
#include "base/workers.h"

namespace velmora {

// What a text file needs of the system: opening a file by its UTF-8 path, and
// code page 932. The platform layer supplies it (platform::Files()).
struct FileSystem {
    std::FILE* (*open)(const std::string& path, const char* mode);
    void (*decode)(std::string_view cp932, std::string& utf8);
    bool (*encode)(std::string_view utf8, std::string& cp932);
    // Reads up to `size` bytes at `offset` of a file opened for reading,
    // from any thread and without moving its position: the bytes read, 0 at
    // the end, -1 on failure (errno tells why). Null where a file is read in
    // order only.
    int64_t (*readAt)(std::FILE* file, char* into, std::size_t size, uint64_t offset);
};

class TextReader {
  public:
    // Opens the file for reading; a file that cannot be opened is a job failure.
    TextReader(const std::string& path, const FileSystem& system);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // True once no character is left to read, so a final line end makes no extra line.
    bool AtEnd() { return pos_ == size_ && AtEndOfFile(); }
    // The next line without its line end, valid until the next call.
    std::string_view ReadLine();
    void Close();

  private:
    bool Fill();
    // Reads on when the buffer is used up; true when the file is too.
    bool AtEndOfFile();

    std::string path_;
    const FileSystem& system_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t room_ = 0;  // bytes allocated
    std::size_t size_ = 0;  // bytes held
    std::size_t pos_ = 0;   // first unread byte
    bool eof_ = false;
    std::string decoded_;
};

// A whole file's bytes, as they are on disk.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    std::string_view View() const { return {data.get(), size}; }
};

// Reads a file whole, in as few reads as its size allows, a large one in
// parts side by side where the system can read at an offset; a file that
// cannot be opened or read is a job failure. A file that grows while it is
// read is taken up to where its reading ended, one that shrinks up to the
// first part that ended early.
FileBytes ReadWholeFile(const std::string& path, const FileSystem& system, Workers& workers);

// Byte index of the first LF in text[from, size), or size when there is none.
// Eight bytes at a time where the byte order allows it: lines are short and
// many, and a library search per line costs more than the line.
inline std::size_t FindLineFeed(const char* text, std::size_t from, std::size_t size) {
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            if (const uint64_t found = BytesEqual(word, '\n'))
                return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; i < size; ++i)
        if (text[i] == '\n') return i;
    return size;
}

// The end of the text of a line from `begin` that a LF at `feed` ends: one CR
// before the LF is dropped.
inline std::size_t LineTextEnd(const char* text, std::size_t begin, std::size_t feed) {
    return feed > begin && text[feed - 1] == '\r' ? feed - 1 : feed;
}

// True when no byte of the text is above 0x7F, eight bytes at a time.
inline bool IsAsciiText(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    uint64_t bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080ull) == 0;
}

// The text of a block made on a worker, for the calling thread to write
// into its file: one piece of memory of `capacity` bytes taken up front, so
// that only the bytes written into it are touched.
struct MemoryText {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::string_view View() const { return {bytes.get(), size}; }
};

class TextWriter {
  public:
    enum class Mode { Create, Append };
    // Opens the file for output (created or replaced) or for appending; a file
    // that cannot be opened is a job failure.
    TextWriter(const std::string& path, Mode mode, const FileSystem& system);
    // Writes into `text` instead of a file, for text made on a worker: ASCII
    // alone, as the code page conversion is not shared between
    // threads (any other text fails). The text is complete once the writer
    // is closed or gone.
    explicit TextWriter(MemoryText& text, const FileSystem& system);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(std::string_view text) {
        if (!IsAsciiText(text)) return WriteEncoded(text);
        Put(text.data(), text.size());
    }
    // Text made of ASCII alone, as formatted numbers and codes are: written
    // without looking at its bytes again.
    void WriteAscii(std::string_view text) { Put(text.data(), text.size()); }
    // Room for up to `size` bytes (at most kMostReserved) of ASCII text, put
    // in place by the caller and handed back with Commit: the Gerber writers
    // build their block groups this way, in one piece and without a test per
    // byte.
    static constexpr std::size_t kMostReserved = 4096;
    char* Reserve(std::size_t size) {
        if (size > capacity_ - used_) MakeRoom(size);
        return buffer_.get() + used_;
    }
    void Commit(const char* end) {
        used_ = static_cast<std::size_t>(end - buffer_.get());
        if (used_ >= chunk_) ChunkFilled();
    }
    void WriteLine(std::string_view text) {
        Write(text);
        Write("\r\n");
        if (flushEachLine_) Flush();
    }
    // Report files hand every line to the system at once, so a line that
    // cannot be written fails while it is written, not when the file closes.
    void FlushEachLine() { flushEachLine_ = true; }
    // Report files write a character that code page 932 lacks (a folder name
    // with an accent, say) as "?", so the report still reads as a whole.
    // Output files keep failing on such a character: a wrong byte there is worse.
    void ReplaceUnencodable() { replaceUnencodable_ = true; }
    void WriteNumber(int64_t value) {
        char* at = Reserve(24);
        Commit(std::to_chars(at, at + 24, value).ptr);
    }
    // Flushes and closes; any error on the way is a job failure.
    void Close();

  private:
    // A file goes to the system in chunks that start small and double up to
    // the size of large sequential writes, so that most report and short
    // output files never need more than the first. Each chunk goes as soon
    // as it is full, whatever the pieces it was filled with: the file's
    // bytes reach the system at the same points, and a write that fails
    // fails at the same point, whether its text came group by group or in
    // blocks drawn on the workers.
    static constexpr std::size_t kFirstChunk = 1 << 14;
    static constexpr std::size_t kLargestChunk = 1 << 18;
    void Put(const char* data, std::size_t size) {
        if (size >= chunk_ - used_) return PutAcross(data, size);
        if (size == 0) return;  // an empty view may carry no pointer for memcpy
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    void PutAcross(const char* data, std::size_t size);
    void PutDirect(const char* data, std::size_t size);
    void WriteEncoded(std::string_view text);
    void Flush();
    // The chunk is full: it goes to the system, and the next one is begun;
    // a text in memory grows instead.
    void ChunkFilled();
    void NextChunk(std::size_t kept);
    void MakeRoom(std::size_t size);
    void GrowText(std::size_t needed);
    void HandBackText();

    std::string path_;
    const FileSystem& system_;
    std::FILE* file_ = nullptr;
    MemoryText* text_ = nullptr;  // the text written into, instead of a file
    std::unique_ptr<char[]> buffer_;
    std::size_t chunk_ = kFirstChunk;                     // the chunk being filled
    std::size_t capacity_ = kFirstChunk + kMostReserved;  // room for a group past it
    std::size_t used_ = 0;
    bool flushEachLine_ = false;
    bool replaceUnencodable_ = false;
    std::string encoded_;
};

}  // namespace velmora
