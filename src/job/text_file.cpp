#include "job/text_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "job/job_state.h"
#include "platform/platform.h"

namespace velmora {

namespace {

constexpr std::size_t kChunk = 1 << 20;

std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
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
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    errno = 0;
    std::size_t got = std::fread(buffer_.data() + old, 1, kChunk, file_);
    buffer_.resize(old + got);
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
    if (!line.empty() && line.back() == '\r' && lf != std::string::npos) line.remove_suffix(1);
    if (IsAscii(line)) return line;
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
    buffer_.reserve(kChunk + 4096);
}

TextWriter::~TextWriter() {
    if (!file_) return;
    // Keep what was written when a failure abandons the file.
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    std::fclose(file_);
}

void TextWriter::Write(std::string_view text) {
    if (IsAscii(text)) {
        buffer_.append(text);
    } else {
        if (!platform::EncodeCp932(text, encoded_))
            Fail("the text \"" + std::string(text) + "\" cannot be written in code page 932 to " +
                 path_);
        buffer_.append(encoded_);
    }
    if (buffer_.size() >= kChunk) Flush();
}

void TextWriter::WriteNumber(int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    if (buffer_.size() >= kChunk) Flush();
}

void TextWriter::Flush() {
    if (buffer_.empty()) return;
    errno = 0;
    std::size_t put = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    if (put != buffer_.size() || std::fflush(file_) != 0) {
        buffer_.clear();
        Fail("cannot write " + path_ + ": " + Reason());
    }
    buffer_.clear();
}

void TextWriter::Close() {
    if (!file_) return;
    Flush();
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) Fail("cannot close " + path_ + ": " + Reason());
}

}  // namespace velmora
