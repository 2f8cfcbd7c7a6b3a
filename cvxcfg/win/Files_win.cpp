//===- cvxcfg/win/Files_win.cpp - Files and directories -------------------===//
#include "cvxcfg/win/Files.h"

#include <windows.h>

namespace cvxcfg {

namespace {

std::string RegistryInstallPath() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return std::string();
  std::string result;
  char buf[4096];
  DWORD type = 0, size = sizeof buf - 1;
  if (RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE *>(buf),
                       &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    buf[size] = '\0';
    result = buf;
    if (type == REG_EXPAND_SZ) {
      char expanded[4096];
      DWORD n = ExpandEnvironmentStringsA(buf, expanded, sizeof expanded);
      if (n > 0 && n <= sizeof expanded)
        result = expanded;
    }
  }
  RegCloseKey(key);
  return result;
}

} // namespace

std::string WithBackslash(const std::string &dir) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/')
    return dir;
  return dir + "\\";
}

std::string BaseDir() {
  std::string dir = RegistryInstallPath();
  if (dir.empty()) {
    char name[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
    if (n > 0 && n < sizeof name)
      dir = DirOf(std::string(name, n));
  }
  return WithBackslash(dir);
}

std::string DirOf(const std::string &path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool EnsureDir(const std::string &dir) {
  std::string d = dir;
  while (d.size() > 1 && (d.back() == '\\' || d.back() == '/'))
    d.pop_back();
  if (d.empty() || DirExists(d))
    return true;
  return CreateDirectoryA(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool ReadWholeFile(const std::string &path, std::string &text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  std::string out;
  char buf[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    out.append(buf, got);
  }
  CloseHandle(h);
  if (ok)
    text = std::move(out);
  return ok;
}

bool WriteFileAtomic(const std::string &path, const std::string &text) {
  const std::string tmp = path + ".tmp";
  HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  bool ok = text.empty() ||
            (WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) &&
             written == text.size());
  ok = FlushFileBuffers(h) && ok;
  CloseHandle(h);
  if (ok)
    ok = MoveFileExA(tmp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok)
    DeleteFileA(tmp.c_str());
  return ok;
}

std::vector<std::string> ListDir(const std::string &dir, const char *pattern,
                                 bool dirs) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((WithBackslash(dir) + pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE)
    return names;
  do {
    bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::string name = fd.cFileName;
    if (isDir == dirs && name != "." && name != "..")
      names.push_back(name);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

} // namespace cvxcfg
