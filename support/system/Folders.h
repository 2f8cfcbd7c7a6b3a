// Where things are: the current directory, the host program, the user's
// folders and the place for temporary files.
//
// Directory results end in a backslash. Where shortName is true a result is
// given in its short (8.3) form when the system has one, else in its long
// form. Failures give an empty text or the documented fallback.
#pragma once

#include <string>

std::string GetCurrentDir(bool shortName = false);

// Full file name of the executable of the host process (also when called
// from inside a DLL).
std::string GetExeFileName(bool shortName = false);

// Kinds of GetShellFolder.
enum ShellFolderKind {
    kShellAppDataParent = 0, // the folder holding the application-data folder
    kShellAppData = 1,       // "AppData" (also any kind not listed)
    kShellPersonal = 2,      // the documents folder, "Personal"
    kShellStartup = 3,       // the start-up folder, "Startup"
};

// A user folder from the current user's "Shell Folders" key; the directory
// of the host executable when the key has no such value.
std::string GetShellFolder(int kind, bool shortName = false);

// The first of %TMP%, %TEMP%, %USERPROFILE% that is set, else C:\TEMP\; the
// directory of the host executable when that directory does not exist.
std::string GetTempDir(bool shortName = false);

// The name of a new, empty file "tmp*.tmp" created in GetTempDir; the name
// "tmp.tmp" there (no file created) if the system cannot create one.
std::string GetTempFile(bool shortName = false);
