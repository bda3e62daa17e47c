/*
 * Reads code page 932 text line by line and writes UTF-8 text back out in that code page. The
 * reader gathers chunks in a buffer, cuts lines out of it as views, and decodes a line only when
 * it holds a byte above 0x7F, tracked by one index that moves with the buffer. The writer encodes
 * first, then passes the bytes through its own buffer to an unbuffered stream. Errors of the
 * system calls end in Fail with the errno text.
 */
#include "job/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "job/job_state.h"
#include "platform/platform.h"

namespace velmora {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Callers clear errno before the call they check, so a stale value from earlier work is not
// reported.
std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// Index of the first byte above 0x7F at or after `from`, or npos.
std::size_t FirstHighByte(const std::string& text, std::size_t from) {
    std::size_t i = from;
    // Eight bytes at a time while none of them has its top bit set.
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // Stops at the start of the word; the byte loop below then finds the exact position, say
        // 11 when the word at 8 holds it.
        if (word & 0x8080808080808080ull) break;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return i;
    return std::string::npos;
}

}  // namespace

TextReader::TextReader(const std::string& path) : path_(path) {
    errno = 0;
    file_ = platform::OpenFile(path, "rb");
    if (!file_) Fail("cannot open " + path + " for reading: " + Reason());
}

TextReader::~TextReader() {
    if (file_) std::fclose(file_);
}

bool TextReader::Fill() {
    if (eof_) return false;
    // Dropping the consumed bytes moves the rest to the front, so views into the buffer die here
    // and both indexes shift by pos_.
    buffer_.erase(0, pos_);
    if (highByte_ != std::string::npos) highByte_ -= pos_;
    pos_ = 0;
    std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    errno = 0;
    std::size_t got = std::fread(buffer_.data() + old, 1, kChunk, file_);
    buffer_.resize(old + got);
    if (highByte_ == std::string::npos) highByte_ = FirstHighByte(buffer_, old);
    if (got < kChunk) {
        if (std::ferror(file_)) Fail("cannot read " + path_ + ": " + Reason());
        eof_ = true;
    }
    return got > 0;
}

bool TextReader::AtEnd() {
    while (pos_ == buffer_.size()) {
        if (!Fill()) return pos_ == buffer_.size();
    }
    return false;
}

std::string_view TextReader::ReadLine() {
    std::size_t searched = pos_;
    std::size_t lf;
    while ((lf = buffer_.find('\n', searched)) == std::string::npos) {
        // Fill moves the unread bytes to index 0, so the search resumes after them: with pos_ 50
        // and size 60 it goes on at 10.
        searched = buffer_.size() - pos_;
        if (!Fill()) break;
    }
    std::string_view line;
    if (lf == std::string::npos) {
        line = std::string_view(buffer_).substr(pos_);
        pos_ = buffer_.size();
    } else {
        line = std::string_view(buffer_).substr(pos_, lf - pos_);
        pos_ = lf + 1;
    }
    // A CR at the end of a last line without LF stays part of the text.
    if (!line.empty() && line.back() == '\r' && lf != std::string::npos) line.remove_suffix(1);
    // Lines before the first byte above 0x7F are plain ASCII and need no decoding.
    if (highByte_ == std::string::npos || highByte_ >= pos_) return line;
    // Keeps the index from falling behind pos_, which the subtraction in Fill relies on.
    highByte_ = FirstHighByte(buffer_, pos_);
    platform::DecodeCp932(line, decoded_);
    return decoded_;
}

void TextReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

TextWriter::TextWriter(const std::string& path, Mode mode) : path_(path) {
    errno = 0;
    file_ = platform::OpenFile(path, mode == Mode::Create ? "wb" : "ab");
    if (!file_) Fail("cannot open " + path + " for writing: " + Reason());
    // The writer buffers on its own; every write then reaches the system and is checked.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

TextWriter::~TextWriter() {
    if (!file_) return;
    // Keep what was written when a failure abandons the file.
    if (used_ > 0) std::fwrite(buffer_.get(), 1, used_, file_);
    std::fclose(file_);
}

void TextWriter::WriteEncoded(std::string_view text) {
    if (platform::EncodeCp932(text, encoded_)) return Put(encoded_.data(), encoded_.size());
    if (!replaceUnencodable_)
        Fail("the text \"" + std::string(text) + "\" cannot be written in code page 932 to " + path_);
    // One character at a time, each one the code page lacks as "?".
    std::string one;
    for (std::size_t i = 0; i < text.size();) {
        // Continuation bytes match 10xxxxxx, so a three-byte character moves next by 3 and yields
        // a single "?".
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (platform::EncodeCp932(text.substr(i, next - i), one))
            Put(one.data(), one.size());
        else
            Put("?", 1);
        i = next;
    }
}

void TextWriter::Flush() {
    if (used_ == 0) return;
    std::size_t size = used_;
    // Emptied before the write, so that after a failure the destructor does not write the same
    // bytes again.
    used_ = 0;
    PutDirect(buffer_.get(), size);
}

void TextWriter::PutDirect(const char* data, std::size_t size) {
    if (!file_) Fail("cannot write " + path_ + ": the file is closed");
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size || std::fflush(file_) != 0)
        Fail("cannot write " + path_ + ": " + Reason());
}

void TextWriter::Close() {
    if (!file_) return;
    Flush();
    std::FILE* file = file_;
    // Cleared before fclose, since the stream is gone even when closing fails and the destructor
    // must not close it twice.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) Fail("cannot close " + path_ + ": " + Reason());
}

}  // namespace velmora
