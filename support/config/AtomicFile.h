// Whole-file access for the configuration and log classes: read a file in
// one go, and replace a file so that a crash or power cut at any byte leaves
// either the old or the new content, never a mix or a truncated file.
//
// A replacement writes the complete new text to a temporary file in the same
// directory, forces it to disk and then moves it over the target in one step.
// The temporary file is named after the target: "<name>.XXXXXX", six letters
// or digits. A write cut short by a crash leaves it behind; the next write or
// read of the same file removes such leftovers of earlier writes of that file,
// and only those (another file's temporaries, or a name with another suffix,
// are never touched). A write whose temporary file vanished under it (another
// process cleaning up the same file at that moment) starts again, a few
// times at most.
// The Win32 and POSIX calls live in AtomicFile_win.cpp / AtomicFile_posix.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FileReadStatus {
    Ok,         // the whole file is in data
    OpenFailed, // missing or not readable; data is empty
    ReadFailed, // a read failed part way; data holds the bytes read before it
};

// Reads the file's bytes untranslated (after removing leftover temporaries).
FileReadStatus ReadWholeFile(const std::string& path, std::string& data);

// Makes path hold exactly data, all or nothing. On failure the old file (or
// its absence) is left as it was and no temporary file is left behind.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// Forces source to disk, then moves it over target in one step; on success
// source no longer exists.
bool ReplaceFileAtomic(const std::string& source, const std::string& target);

// Whether fileName (a name without directory) is a temporary file of a write
// of the file named targetName: targetName, ".", then six ASCII letters or
// digits. ignoreCase compares the names as the Windows file system does.
bool IsTempNameOf(const std::string& targetName, const std::string& fileName, bool ignoreCase);

// Removes the temporary files that earlier writes of path left beside it.
void RemoveLeftoverTemps(const std::string& path);

// The file's length in bytes; false when it cannot be determined.
bool FileLength(const std::string& path, unsigned long long& size);

// Fault injection for tests: makes the next file operations fail at a chosen
// step. Reset with a default-constructed value.
struct FileFaults {
    bool failCreateTemp = false; // the temporary file cannot be created
    bool failWriteTemp = false;  // writing the temporary file fails half way
    bool failReplace = false;    // the final move over the target fails
    long failReadAfter = -1;     // a read fails after this many bytes
    // The write stops where a killed process would, before the move: its
    // complete temporary file stays beside the target.
    bool crashBeforeReplace = false;
    // The temporary file vanishes once before the move, as when another
    // process's clean-up of the same file removes it.
    bool tempVanishesOnce = false;
};
void SetFileFaults(const FileFaults& faults);

// The platform primitives behind the functions above.
namespace atomic_file_detail {
// A temporary file beside its target, held open from its creation until it
// has replaced the target or been removed; while it is held, another
// writer's clean-up of the same file passes it by (a lock on POSIX, a share
// mode without delete on Windows).
struct TempFile {
    std::string name;
    long long handle = -1;
};
FileReadStatus ReadAll(const std::string& path, std::string& data);
// Creates and holds a new empty file "<target>.XXXXXX".
bool CreateTemp(const std::string& target, TempFile& temp);
// Writes size bytes into the held file and forces them to disk.
bool WriteTemp(TempFile& temp, const char* data, std::size_t size);
// Moves the held file over target in one step, writing through to disk, and
// lets it go.
bool CommitTemp(TempFile& temp, const std::string& target);
// Lets the held file go; remove deletes it as well.
void ReleaseTemp(TempFile& temp, bool remove);
bool SyncFile(const std::string& name);
// Moves source over target in one step, writing through to disk.
bool MoveReplace(const std::string& source, const std::string& target);
bool Length(const std::string& path, unsigned long long& size);
// Removes the files beside target whose names IsTempNameOf accepts and that
// no writer holds.
void RemoveTempsBeside(const std::string& target);
} // namespace atomic_file_detail
