#include "base/text_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/chars.h"
#include "base/end_request.h"
#include "base/failure.h"

namespace velmora {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// The most one read of a whole file asks for at once: a request to end the
// job is answered between reads, soon whatever the file's size.
constexpr std::size_t kMostRead = std::size_t{64} << 20;

// A read that fails may have been cut short by a signal, not by the file: the
// end request is answered first.
[[noreturn]] void CannotOpenForReading(const std::string& path) {
    AnswerEndRequest();
    Fail("cannot open " + Excerpt(path) + " for reading: " + SystemReason());
}

[[noreturn]] void CannotRead(const std::string& path) {
    AnswerEndRequest();
    Fail("cannot read " + Excerpt(path) + ": " + SystemReason());
}

}  // namespace

TextReader::TextReader(const std::string& path, const FileSystem& system)
    : path_(path), system_(system) {
    errno = 0;
    file_ = system_.open(path, "rb");
    if (!file_) CannotOpenForReading(path);
}

TextReader::~TextReader() {
    if (file_) std::fclose(file_);
}

bool TextReader::Fill() {
    if (eof_) return false;
    // The unread rest moves to the front, and room for one more chunk is made
    // without zeroing it: only what fread delivers is ever looked at.
    const std::size_t rest = size_ - pos_;
    if (pos_ != 0 && rest != 0) std::memmove(buffer_.get(), buffer_.get() + pos_, rest);
    size_ = rest;
    pos_ = 0;
    if (room_ - size_ < kChunk) {
        const std::size_t room = std::max(room_ * 2, size_ + kChunk);
        std::unique_ptr<char[]> bigger(new char[room]);
        if (size_ != 0) std::memcpy(bigger.get(), buffer_.get(), size_);
        buffer_ = std::move(bigger);
        room_ = room;
    }
    errno = 0;
    const std::size_t got = std::fread(buffer_.get() + size_, 1, kChunk, file_);
    size_ += got;
    if (got < kChunk) {
        if (std::ferror(file_)) CannotRead(path_);
        eof_ = true;
    }
    return got > 0;
}

bool TextReader::AtEndOfFile() {
    while (pos_ == size_) {
        if (!Fill()) return pos_ == size_;
    }
    return false;
}

std::string_view TextReader::ReadLine() {
    std::size_t searched = pos_;
    std::size_t lf;
    while ((lf = FindLineFeed(buffer_.get(), searched, size_)) == size_) {
        searched = size_ - pos_;
        if (!Fill()) break;
    }
    const char* text = buffer_.get();
    std::string_view line;
    if (lf == size_) {
        line = std::string_view(text + pos_, size_ - pos_);  // a CR that no LF follows stays
        pos_ = size_;
    } else {
        line = std::string_view(text + pos_, LineTextEnd(text, pos_, lf) - pos_);
        pos_ = lf + 1;
    }
    // A line without a byte above 0x7F is plain ASCII and needs no decoding.
    if (IsAsciiText(line)) return line;
    system_.decode(line, decoded_);
    return decoded_;
}

void TextReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

namespace {

// Reads [0, size) of the file in parts on the workers; the bytes that stand
// in order from the start. A part that fails fails the read, unless one before
// it ended early: a reader in order would have stopped there.
std::size_t ReadInParts(std::FILE* file, const std::string& path, const FileSystem& system,
                        Workers& workers, char* into, std::size_t size) {
    const std::size_t parts = static_cast<std::size_t>(workers.Threads());
    struct Part {
        std::size_t begin = 0, end = 0, got = 0;
        int failure = 0;  // errno of a read that failed
    };
    std::vector<Part> part(parts);
    for (std::size_t n = 0; n < parts; ++n) {
        part[n].begin = size / parts * n;
        part[n].end = n + 1 == parts ? size : size / parts * (n + 1);
    }
    workers.ForEach(parts, [&](std::size_t n) {
        Part& p = part[n];
        while (p.begin + p.got < p.end && !EndRequestPending()) {
            const int64_t got =
                system.readAt(file, into + p.begin + p.got,
                              std::min(kMostRead, p.end - p.begin - p.got), p.begin + p.got);
            if (got <= 0) {
                if (got < 0) p.failure = errno;
                return;
            }
            p.got += static_cast<std::size_t>(got);
        }
    });
    AnswerEndRequest();
    for (const Part& p : part) {
        if (p.failure != 0) {
            errno = p.failure;
            CannotRead(path);
        }
        if (p.begin + p.got < p.end) return p.begin + p.got;
    }
    return size;
}

}  // namespace

FileBytes ReadWholeFile(const std::string& path, const FileSystem& system, Workers& workers) {
    errno = 0;
    std::FILE* file = system.open(path, "rb");
    if (!file) CannotOpenForReading(path);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    // The size known beforehand makes one read of it; a size not known (a
    // stream) or one that grows is read on by doubling the room.
    std::size_t room = kChunk;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end >= 0) room = static_cast<std::size_t>(end) + 1;
        std::rewind(file);
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    FileBytes bytes;
    bytes.data.reset(new char[room]);
    // Copying a large file into fresh memory is worth the threads; what
    // follows the parts (a file that grew) is read on in order.
    constexpr std::size_t kInParts = std::size_t{4} << 20;
    if (system.readAt && workers.Threads() > 1 && room - 1 >= kInParts) {
        bytes.size = ReadInParts(file, path, system, workers, bytes.data.get(), room - 1);
        if (bytes.size < room - 1) return bytes;
        if (std::fseek(file, static_cast<long>(bytes.size), SEEK_SET) != 0) CannotRead(path);
    }
    for (;;) {
        if (bytes.size == room) {
            const std::size_t bigger = room * 2;
            std::unique_ptr<char[]> grown(new char[bigger]);
            std::memcpy(grown.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(grown);
            room = bigger;
        }
        AnswerEndRequest();
        errno = 0;
        const std::size_t got = std::fread(bytes.data.get() + bytes.size, 1,
                                           std::min(kMostRead, room - bytes.size), file);
        bytes.size += got;
        if (got == 0) {
            if (std::ferror(file)) CannotRead(path);
            break;
        }
    }
    return bytes;
}

TextWriter::TextWriter(const std::string& path, Mode mode, const FileSystem& system)
    : path_(path), system_(system) {
    errno = 0;
    file_ = system_.open(path, mode == Mode::Create ? "wb" : "ab");
    if (!file_) {
        AnswerEndRequest(path);  // an open that waits (a FIFO) ends on a signal
        Fail("cannot open " + Excerpt(path) + " for writing: " + SystemReason());
    }
    // The writer buffers on its own; every write then reaches the system and is checked.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // Not zeroed: only what is put into it is ever written.
    buffer_.reset(new char[capacity_]);
}

TextWriter::TextWriter(MemoryText& text, const FileSystem& system)
    : path_(), system_(system), text_(&text) {
    // The text's own memory is the buffer, which grows instead of going to a file.
    capacity_ = std::max(text.capacity, kFirstChunk) + kMostReserved;
    chunk_ = capacity_ - kMostReserved;
    buffer_.reset(new char[capacity_]);
}

TextWriter::~TextWriter() {
    if (text_) {
        HandBackText();
        return;
    }
    if (!file_) return;
    // Keep what was written when a failure abandons the file.
    if (used_ > 0) std::fwrite(buffer_.get(), 1, used_, file_);
    std::fclose(file_);
}

void TextWriter::WriteEncoded(std::string_view text) {
    // A worker that makes a text in memory may not use the code page: the
    // job's own thread then makes it in its turn.
    if (text_) Fail("the text \"" + Excerpt(text) + "\" is more than ASCII");
    if (system_.encode(text, encoded_)) return Put(encoded_.data(), encoded_.size());
    if (!replaceUnencodable_)
        Fail("the text \"" + Excerpt(text) + "\" cannot be written in code page 932 to " +
             Excerpt(path_));
    // One character at a time, each one the code page lacks as "?".
    std::string one;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (system_.encode(text.substr(i, next - i), one))
            Put(one.data(), one.size());
        else
            Put("?", 1);
        i = next;
    }
}

void TextWriter::HandBackText() {
    text_->bytes = std::move(buffer_);
    text_->size = used_;
    text_->capacity = capacity_;
    text_ = nullptr;
    // Closed: whatever comes later fails as a closed file's write does.
    chunk_ = capacity_ = used_ = 0;
}

void TextWriter::GrowText(std::size_t needed) {
    const std::size_t bigger = std::max(capacity_ * 2, needed + kMostReserved);
    std::unique_ptr<char[]> grown(new char[bigger]);
    if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = bigger;
    chunk_ = capacity_ - kMostReserved;
}

void TextWriter::MakeRoom(std::size_t size) {
    if (text_) return GrowText(used_ + size);
    // Only a group larger than kMostReserved gets here: the buffer grows to
    // take it, and the chunks that it fills go as soon as it is committed.
    std::unique_ptr<char[]> grown(new char[used_ + size + kMostReserved]);
    if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = used_ + size + kMostReserved;
}

void TextWriter::ChunkFilled() {
    if (text_) return GrowText(used_ + 1);
    while (used_ >= chunk_) {
        const std::size_t rest = used_ - chunk_;
        // A write that fails leaves nothing more of the buffer to the file.
        used_ = 0;
        PutDirect(buffer_.get(), chunk_);
        NextChunk(rest);
    }
}

// The next chunk is twice the last, up to kLargestChunk; the `kept` bytes
// past the chunk just written move to its front.
void TextWriter::NextChunk(std::size_t kept) {
    const std::size_t written = chunk_;
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
    const std::size_t wanted = std::max(chunk_, kept) + kMostReserved;
    if (wanted > capacity_) {
        std::unique_ptr<char[]> bigger(new char[wanted]);
        if (kept > 0) std::memcpy(bigger.get(), buffer_.get() + written, kept);
        buffer_ = std::move(bigger);
        capacity_ = wanted;
    } else if (kept > 0) {
        std::memmove(buffer_.get(), buffer_.get() + written, kept);
    }
    used_ = kept;
}

void TextWriter::PutAcross(const char* data, std::size_t size) {
    for (;;) {
        const std::size_t room = chunk_ - used_;
        if (size < room) {
            if (size > 0) std::memcpy(buffer_.get() + used_, data, size);
            used_ += size;
            return;
        }
        if (used_ == 0 && !text_ && room > 0) {
            // A whole chunk of the text goes straight to the system.
            PutDirect(data, room);
            NextChunk(0);
        } else {
            if (room > 0) std::memcpy(buffer_.get() + used_, data, room);
            used_ += room;
            ChunkFilled();
        }
        data += room;
        size -= room;
    }
}

void TextWriter::Flush() {
    if (used_ == 0 || text_) return;
    std::size_t size = used_;
    used_ = 0;
    PutDirect(buffer_.get(), size);
}

void TextWriter::PutDirect(const char* data, std::size_t size) {
    if (!file_) Fail("cannot write " + Excerpt(path_) + ": the file is closed");
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size || std::fflush(file_) != 0) {
        AnswerEndRequest(path_);
        Fail("cannot write " + Excerpt(path_) + ": " + SystemReason());
    }
    // Each buffer handed to the system is a point where the job answers an end request.
    if (EndRequestPending()) [[unlikely]]
        AnswerEndRequest(path_);
}

void TextWriter::Close() {
    if (text_) return HandBackText();
    if (!file_) return;
    Flush();
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) Fail("cannot close " + Excerpt(path_) + ": " + SystemReason());
}

}  // namespace velmora
