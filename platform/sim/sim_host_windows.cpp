// The simulated world's host calls on Windows: every name goes through the
// wide (UTF-16) calls, so a folder named in any language is found, and a
// file's identity is its volume's serial number and its file index (st_ino
// is always 0 there).
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/sim/sim_host.h"

namespace {

// The first call measures and the second fills. The length is passed explicitly, so no closing
// zero is counted: the two UTF-8 bytes of "é" give n = 1. Empty text returns early because the
// call rejects a length of 0.
std::wstring wide(const std::string& utf8)
{
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string narrow(const wchar_t* text)
{
    // A length of -1 makes the count include the closing zero: "abc" gives n = 4 and a string of
    // 3. So n = 1 is empty text and n = 0 a failure, and both return an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

bool sim_host_list_folder(const std::string& real_folder, std::vector<SimFolderEntry>* entries)
{
    WIN32_FIND_DATAW data;
    // The asterisk asks for every entry. FindExInfoBasic leaves out the short 8.3 names, which are
    // not used here.
    HANDLE find = FindFirstFileExW(wide(real_folder + "\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    // An empty folder still lists "." and ".."; a failed search of a folder
    // that exists is an empty listing all the same.
    if (find == INVALID_HANDLE_VALUE) return sim_host_kind(real_folder) == SimHostKind::directory;
    // The opening search has already filled data with the first entry, so it is stored before the
    // next is asked for.
    do {
        entries->push_back(SimFolderEntry{narrow(data.cFileName),
                                          (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

// A component with * or ? is turned away first, because the search would treat it as a pattern and
// could answer with a different name.
bool sim_host_find_name(const std::string& real_folder, const std::string& component, std::string* found)
{
    // The file system matches names without regard to case already, and a
    // search for one name answers with its spelling on the disk.
    if (component.find_first_of("*?") != std::string::npos) return false;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(wide(real_folder + "\\" + component).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    // The spelling is already in data, so the search can be closed before it is read.
    FindClose(find);
    *found = narrow(data.cFileName);
    return true;
}

void sim_host_file(const std::string& real_path, SimHostFile* out)
{
    *out = SimHostFile{};
    // Access 0 asks for attributes only, and full sharing keeps this handle out of the way of
    // other users of the file. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    HANDLE h = CreateFileW(wide(real_path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    // If the query fails, the record keeps its zeroed state and the kind stays missing.
    if (GetFileInformationByHandle(h, &info)) {
        const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The folder test comes first, since a folder's handle is of disk type as well.
        out->kind = directory                          ? SimHostKind::directory
                    : GetFileType(h) == FILE_TYPE_DISK ? SimHostKind::file
                                                       : SimHostKind::other;
        // Windows gives the size in two 32-bit halves: high 1 and low 5 make 4294967301. The file
        // index below is joined the same way.
        if (out->kind == SimHostKind::file)
            out->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        out->volume = info.dwVolumeSerialNumber;
        out->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        out->modified_ns = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                                                      << 32) |
                                                     info.ftLastWriteTime.dwLowDateTime) *
                           100;
    }
    CloseHandle(h);
}

SimHostKind sim_host_kind(const std::string& real_path)
{
    // A single attribute query, without opening the path as sim_host_file does.
    const DWORD attributes = GetFileAttributesW(wide(real_path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return SimHostKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SimHostKind::directory : SimHostKind::file;
}

bool sim_host_stderr_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool sim_host_console_is_own()
{
    DWORD processes[2];
    // The call returns how many processes share the console, even when they outnumber the array,
    // so two slots are enough to tell one from more. It returns 0 on failure, which counts as not
    // its own.
    return GetConsoleProcessList(processes, 2) == 1;
}

void sim_host_console_utf8()
{
    SetConsoleOutputCP(CP_UTF8);
}

const char* sim_host_separators()
{
    return "\\/";
}

std::FILE* sim_host_open_file(const std::string& real_path, const char* mode)
{
    // _wfopen takes the mode as wide text too, so both go through wide.
    return _wfopen(wide(real_path).c_str(), wide(mode).c_str());
}

// Tries names under the temporary folder until `make` takes one that no
// other process has.
template <typename Make>
bool make_temporary(const char* prefix, std::string* real_path, Make make)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // 0 is a failure; a value above MAX_PATH is the length that would have been needed, and temp
    // then holds no path.
    if (n == 0 || n > MAX_PATH) return false;
    // The temporary path already ends in a backslash. The process id keeps programs running at the
    // same time apart, and the tick count helps avoid names left by an earlier process with that
    // id: id 4321 at tick 1000 tries "-4321-1000", then "-4321-1001".
    const std::string base = narrow(temp) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-";
    const DWORD start = GetTickCount();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = base + std::to_string(start + attempt);
        // `make` must create the item and fail if the name exists, in one step; testing for the
        // name first would leave a gap for another process.
        if (make(wide(candidate))) {
            *real_path = candidate;
            return true;
        }
        // Must stay the first call after a failed `make`, or the reason could be overwritten. Only
        // a taken name is worth another try; a missing folder or a lack of rights would fail every
        // time.
        const DWORD why = GetLastError();
        if (why != ERROR_ALREADY_EXISTS && why != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool sim_host_make_private_folder(std::string* real_path)
{
    return make_temporary("soundtether-sim", real_path,
                          [](const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; });
}

bool sim_host_make_temporary_file(const char* prefix, std::string* real_path)
{
    return make_temporary(prefix, real_path, [](const std::wstring& path) {
        // CREATE_NEW fails when the file exists, which sends the loop on to the next name. Closing
        // the handle leaves the empty file in place to hold the name.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    });
}

bool sim_host_stream_size(std::FILE* stream, std::uint64_t* size)
{
    // The 64-bit form reports sizes beyond 2 GB correctly.
    struct _stat64 st;
    if (_fstat64(_fileno(stream), &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool sim_host_make_folder(const std::string& real_path)
{
    // Creation also fails when the name exists, so the kind decides: a folder already there is
    // success, a file is not.
    return CreateDirectoryW(wide(real_path).c_str(), nullptr) || sim_host_kind(real_path) == SimHostKind::directory;
}

bool sim_host_delete_file(const std::string& real_path)
{
    return DeleteFileW(wide(real_path).c_str()) != 0;
}

void sim_host_remove_tree(const std::string& real_path)
{
    std::error_code ec;
    // u8path reads the text as UTF-8; a path built directly from the string would be read in the
    // system's code page. The error code form does not throw on a failed deletion, as the
    // destructor that calls this needs.
    std::filesystem::remove_all(std::filesystem::u8path(real_path), ec);
}
