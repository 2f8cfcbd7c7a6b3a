//===- configurator/forms/Paths_win.cpp - Directories, Win32 side ---------===//
#include "configurator/forms/Paths.h"

#include "configurator/library/cvxcfgdl.h"

#include <windows.h>

#include <vector>

namespace {
std::string WithBackslash(std::string s) {
  if (s.empty() || s.back() != '\\')
    s += '\\';
  return s;
}

std::string RegistryPath() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return std::string();
  char buf[4096] = {};
  DWORD size = sizeof buf - 1, type = 0;
  std::string out;
  if (RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE *>(buf), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    out = buf;
  RegCloseKey(key);
  return out;
}

std::string ExeName() {
  std::vector<char> buf(4096);
  DWORD n = GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
  return std::string(buf.data(), n < buf.size() ? n : 0);
}
} // namespace

std::string TempDirectory() {
  std::vector<char> buf(4096);
  DWORD n = GetTempPathA(DWORD(buf.size()), buf.data());
  return WithBackslash(std::string(buf.data(), n < buf.size() ? n : 0));
}

std::string ProgramDirectory() { return DirectoryPart(ExeName()); }

std::string InstallDirectory() { return CvxCfgInstallDir(RegistryPath(), ExeName()); }
