// Windows implementation of the operating-system layer. Paths reach the system
// as UTF-16 through the wide-character APIs, so folders with Japanese names work
// whatever the user's ANSI code page is.
#include "platform/platform_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/platform.h"

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

constexpr UINT kCodePage932 = 932;

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Windows gives the single bytes 0x80, 0xA0 and 0xFD to 0xFF, which the code
// page's published table leaves undefined, characters of their own: U+0080 and
// U+F8F0 to U+F8F3. Velmora treats them as bytes that start no character, as
// the POSIX converter does, so that a file reads the same on every platform.
bool UndefinedInCodePage932(wchar_t c) { return c == 0x80 || (c >= 0xF8F0 && c <= 0xF8F3); }

bool HoldsUndefined(std::wstring_view wide) {
    for (wchar_t c : wide)
        if (UndefinedInCodePage932(c)) return true;
    return false;
}

enum class Kind { Missing, File, Folder, Other };

// What the path names. With `followLinks` false a symbolic link is judged by
// itself: a link to a file counts as a file, a link to a folder as a folder.
Kind KindOf(const std::string& path, bool followLinks) {
    if (path.empty() || HasNul(path)) return Kind::Missing;
    std::wstring wide = Widen(path);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A file that another program holds open without sharing still has attributes.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return Kind::Missing;
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    }
    Kind kind = Kind::Other;  // a device such as NUL or COM1, in any folder
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    CloseHandle(h);
    return kind;
}

// Volume and file index of an existing file or folder, links followed.
bool Identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::wstring_view CommandTail(std::wstring_view commandLine) {
    std::size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        std::size_t close = commandLine.find(L'"', 1);
        i = close == std::wstring_view::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
    }
    while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
    return commandLine.substr(i);
}

void PrepareProcess() {
    // Standard output and error carry the same bytes as on POSIX: UTF-8 with LF
    // line ends, not a text-mode stream that adds CR. A process started without
    // them (the layout editor starts Velmora so) has nothing to set.
    for (std::FILE* stream : {stdout, stderr}) {
        int fd = _fileno(stream);
        if (fd >= 0) _setmode(fd, _O_BINARY);
    }
}

char PathSeparator() { return '\\'; }

std::size_t NameLength(std::string_view name) { return Widen(name).size(); }

std::string ArgumentText(int, char**) {
    // The system's own text, not the C runtime's argv: the layout editor's
    // quotes must reach the command-line check untouched.
    const wchar_t* line = GetCommandLineW();
    return line ? Narrow(CommandTail(line)) : std::string();
}

// Windows sets no limit of a process's address space that a job meets.
int ThreadsThatFit(int wanted, uint64_t) { return wanted; }

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) { return KindOf(path, true) == Kind::File; }

bool IsSpecialFile(const std::string& path) { return KindOf(path, true) == Kind::Other; }

bool FolderExists(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRemovableFile(const std::string& path) { return KindOf(path, false) == Kind::File; }

bool IsSymbolicLink(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
    CloseHandle(h);
    return link;
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && !HasNul(path) && DeleteFileW(Widen(path).c_str()) != 0;
}

ReadAtFunction ReadAt() { return nullptr; }

// An open file keeps its name here: every file goes the plain way.
bool FileRemover::Remove(const std::string& path) { return RemoveFile(path); }
FileRemover::~FileRemover() = default;

namespace {

// The system's own spelling of an existing file or folder, links and
// junctions resolved, without the "\\?\" that it puts in front; empty when
// the path leads to nothing that can be opened.
std::wstring FinalPath(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got =
            GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) {
            final.clear();
            break;
        }
        if (got < final.size()) {
            final.resize(got);
            break;
        }
        final.resize(got + 1);
    }
    CloseHandle(h);
    if (final.starts_with(L"\\\\?\\UNC\\")) return L"\\" + final.substr(7);
    if (final.starts_with(L"\\\\?\\")) return final.substr(4);
    return final;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    if (path.empty() || HasNul(path)) return path;
    // Win32 paths take ".." by their text before any folder is opened: the
    // normal absolute form is what the system walks. Then the longest part
    // that exists is resolved, and the rest follows it as it is written.
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(Widen(path)), ec).lexically_normal();
    if (ec) return path;
    // The name at the end stays: a link standing there is what the job
    // removes and writes anew, not the file it leads to.
    fs::path existing = absolute.filename().empty() ? absolute : absolute.parent_path();
    fs::path rest = absolute.filename();
    std::wstring resolved = FinalPath(existing.wstring());
    while (resolved.empty() && existing != existing.parent_path()) {
        rest = existing.filename() / rest;
        existing = existing.parent_path();
        resolved = FinalPath(existing.wstring());
    }
    fs::path whole = resolved.empty() ? absolute : fs::path(resolved);
    if (!resolved.empty() && !rest.empty()) whole /= rest;
    const std::wstring text = whole.lexically_normal().wstring();
    // In upper case, as the file system compares names: by the invariant
    // table, whatever the user's language.
    std::wstring upper(text.size(), L'\0');
    if (text.empty() ||
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                      static_cast<int>(text.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr, 0) != static_cast<int>(text.size()))
        return Narrow(text);
    return Narrow(upper);
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity{ResolvedPath(path)};
    // A hard link, a second drive letter for one folder: the file system tells.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!path.empty() && !HasNul(path) && Identity(Widen(path), info)) {
        identity.exists = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

std::error_code CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directory(fs::path(std::u8string(path.begin(), path.end())), ec);
    return ec;
}

int64_t FileSize(const std::string& path) {
    if (path.empty() || HasNul(path)) return -1;
    HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size);
    CloseHandle(h);
    return ok ? static_cast<int64_t>(size.QuadPart) : -1;
}

bool ModificationTime(const std::string& path, int64_t& seconds) {
    if (path.empty() || HasNul(path)) return false;
    HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME written{};
    const bool ok = GetFileTime(h, nullptr, nullptr, &written) != 0;
    CloseHandle(h);
    if (!ok) return false;
    // 100-nanosecond steps since 1601-01-01, 11,644,473,600 s before 1970.
    const uint64_t steps =
        (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    seconds = static_cast<int64_t>(steps / 10000000) - 11644473600LL;
    return true;
}

bool TruncateFile(const std::string& path, int64_t size) {
    if (path.empty() || HasNul(path) || size < 0) return false;
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end{};
    end.QuadPart = size;
    bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    if (HasNul(path)) {
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = _wfopen(Widen(path).c_str(), Widen(mode).c_str());
    // A device (NUL, CON, a pipe) is no file to read.
    if (file && std::string_view(mode) == "rb" &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    return file;
}

namespace {

// errno for what CreateFileW or LockFileEx could not do.
int ErrnoOf(DWORD why) {
    return why == ERROR_ACCESS_DENIED                                  ? EACCES
           : why == ERROR_PATH_NOT_FOUND || why == ERROR_FILE_NOT_FOUND ? ENOENT
           : why == ERROR_WRITE_PROTECT                                 ? EROFS
                                                                        : EIO;
}

// Whether the open handle is a file on a disk: no device, no folder. (A file
// that a sync service keeps as a reparse point is a file like any other.)
bool RegularOpened(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ExclusiveLock::Outcome ExclusiveLock::TryLock(const std::string& path) {
    Release();
    if (path.empty() || HasNul(path)) {
        errno = EINVAL;
        return Outcome::Failed;
    }
    // Whatever is no regular file is left alone, never locked nor deleted.
    const Kind kind = KindOf(path, false);
    if ((kind != Kind::Missing && kind != Kind::File) || IsSymbolicLink(path))
        return Outcome::NotAFile;
    // Opened without sharing, so that a second opener is refused, and deleted
    // by the system when the handle closes, however the process ends. A link
    // that came meanwhile is opened as itself: its target is never deleted.
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE |
                               FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why == ERROR_SHARING_VIOLATION) return Outcome::Busy;
        errno = ErrnoOf(why);
        return Outcome::Failed;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return Outcome::Held;
}

ExclusiveLock::Outcome ExclusiveLock::TryLockFile(const std::string& path) {
    Release();
    if (path.empty() || HasNul(path)) {
        errno = EINVAL;
        return Outcome::Failed;
    }
    // Folders open too, so that they are told apart from what cannot be opened.
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return Outcome::Failed;
    }
    if (!RegularOpened(h)) {
        CloseHandle(h);
        return Outcome::NotAFile;
    }
    // A range lock binds every other handle, this process's own readers too:
    // the locked byte lies far beyond any layout, where no read reaches.
    OVERLAPPED beyond{};
    beyond.Offset = 0xFFFFFFFE;
    beyond.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &beyond)) {
        const DWORD why = GetLastError();
        CloseHandle(h);
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) return Outcome::Busy;
        errno = ErrnoOf(why);
        return Outcome::Failed;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return Outcome::Held;
}

void ExclusiveLock::Release() {
    if (handle_ == kNone) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

void ShowMessageBox(const std::string& text, const std::string& title) {
    // Written first, so that a batch caller has the text even while the box waits.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        std::string shown = title + "\n";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            shown += text[i];
        }
        std::cerr << shown << '\n' << std::flush;
    }
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_ICONERROR | MB_OK);
}

void DecodeCp932(std::string_view bytes, std::string& utf8) {
    utf8.clear();
    if (IsAscii(bytes)) {
        utf8.assign(bytes);
        return;
    }
    std::wstring wide(bytes.size(), L'\0');
    int got = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, bytes.data(),
                                  static_cast<int>(bytes.size()), wide.data(),
                                  static_cast<int>(wide.size()));
    if (got > 0) {
        wide.resize(static_cast<std::size_t>(got));
        if (!HoldsUndefined(wide)) {
            utf8 = Narrow(wide);
            return;
        }
    }
    // Somewhere a byte starts no valid character: one character at a time, and
    // such a byte becomes U+FFFD while the next byte starts afresh.
    wide.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        int length = IsDBCSLeadByteEx(kCodePage932, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        wchar_t unit[2];
        int one = 0;
        if (i + static_cast<std::size_t>(length) <= bytes.size())
            one = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, bytes.data() + i, length,
                                      unit, 2);
        if (one > 0 && !HoldsUndefined(std::wstring_view(unit, static_cast<std::size_t>(one)))) {
            wide.append(unit, static_cast<std::size_t>(one));
            i += static_cast<std::size_t>(length);
        } else {
            wide += L'\xFFFD';
            ++i;
        }
    }
    utf8 = Narrow(wide);
}

namespace {

// One run of UTF-16 to code page 932, exactly: no best-fit look-alikes, and
// false when a character had to become the default character or is one of the
// undefined ones above.
bool EncodeExactly(const wchar_t* wide, int count, std::string& bytes) {
    if (count == 0) return true;
    if (HoldsUndefined(std::wstring_view(wide, static_cast<std::size_t>(count)))) return false;
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide, count, nullptr, 0,
                                   nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return false;
    std::size_t old = bytes.size();
    bytes.resize(old + static_cast<std::size_t>(size));
    WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide, count, bytes.data() + old, size,
                        nullptr, &usedDefault);
    return !usedDefault;
}

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

bool EncodeCp932(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    if (IsAscii(utf8)) {
        bytes.assign(utf8);
        return true;
    }
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
    if (count > 0) {
        std::wstring wide(static_cast<std::size_t>(count), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                            static_cast<int>(utf8.size()), wide.data(), count);
        if (EncodeExactly(wide.data(), count, bytes)) return true;
    }
    // Find the first character that cannot be written, keeping what came before it.
    bytes.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]));
        if (i + length > utf8.size()) return false;
        wchar_t unit[2];
        int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i,
                                        static_cast<int>(length), unit, 2);
        if (units <= 0 || !EncodeExactly(unit, units, bytes)) return false;
        i += length;
    }
    return true;
}

}  // namespace velmora::platform
