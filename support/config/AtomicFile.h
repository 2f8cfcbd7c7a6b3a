// Whole-file access for the configuration and log classes: read a file in
// one go, and replace a file so that a crash or power cut at any byte leaves
// either the old or the new content, never a mix or a truncated file.
//
// A replacement writes the complete new text to a temporary file in the same
// directory, forces it to disk and then moves it over the target in one step.
// The Win32 and POSIX calls live in AtomicFile_win.cpp / AtomicFile_posix.cpp.
#pragma once

#include <cstddef>
#include <string>

enum class FileReadStatus {
    Ok,         // the whole file is in data
    OpenFailed, // missing or not readable; data is empty
    ReadFailed, // a read failed part way; data holds the bytes read before it
};

// Reads the file's bytes untranslated.
FileReadStatus ReadWholeFile(const std::string& path, std::string& data);

// Makes path hold exactly data, all or nothing. On failure the old file (or
// its absence) is left as it was and no temporary file is left behind.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// Forces source to disk, then moves it over target in one step; on success
// source no longer exists.
bool ReplaceFileAtomic(const std::string& source, const std::string& target);

// The file's length in bytes; false when it cannot be determined.
bool FileLength(const std::string& path, unsigned long long& size);

// Fault injection for tests: makes the next file operations fail at a chosen
// step. Reset with a default-constructed value.
struct FileFaults {
    bool failCreateTemp = false; // the temporary file cannot be created
    bool failWriteTemp = false;  // writing the temporary file fails half way
    bool failReplace = false;    // the final move over the target fails
    long failReadAfter = -1;     // a read fails after this many bytes
};
void SetFileFaults(const FileFaults& faults);

// The platform primitives behind the functions above.
namespace atomic_file_detail {
FileReadStatus ReadAll(const std::string& path, std::string& data);
// Creates a new empty file beside target and returns its name.
bool CreateTempBeside(const std::string& target, std::string& tempName);
// Writes size bytes into the existing file name, truncating it, and forces
// them to disk.
bool WriteAndSync(const std::string& name, const char* data, std::size_t size);
bool SyncFile(const std::string& name);
// Moves source over target in one step, writing through to disk.
bool MoveReplace(const std::string& source, const std::string& target);
void RemoveFile(const std::string& name);
bool Length(const std::string& path, unsigned long long& size);
} // namespace atomic_file_detail
