#include "upslib/driver/DLClass.h"

#include <dlfcn.h>

// The host's stand-in for DLClass_win.cpp: the same contract over dlopen.
// Each library is opened with its own symbols first (RTLD_LOCAL), so two
// port-access libraries exporting the same names do not mix.

namespace {
// dlerror() reports and clears the last failure of this thread; the text is
// kept until the next call, as GetLastError() keeps its code.
thread_local std::string lastError;

void NoteError() {
    const char* e = dlerror();
    if (e) lastError = e;
}
} // namespace

DLClass::~DLClass() {
    DLClass::UnloadModule();
}

void* DLClass::ProcAddress(const char* name) {
    if (!module_ || !name) return nullptr;
    dlerror();
    void* p = dlsym(module_, name);
    if (!p) NoteError();
    return p;
}

int DLClass::LoadModule(const std::string& path) {
    return LoadModule(path.c_str());
}

int DLClass::LoadModule(const char* path) {
    UnloadModule();
    if (!path || !*path) return 0;
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        NoteError();
        return 0;
    }
    module_ = h;
    return BindFunctions();
}

int DLClass::UnloadModule() {
    if (!module_) return 1;
    OnUnload();
    if (dlclose(module_) != 0) {
        NoteError();
        return 0;
    }
    module_ = nullptr;
    return 1;
}

bool DLClass::IsModuleLoaded() {
    return module_ != nullptr;
}

std::string DLClass::LastErrorText() {
    return lastError;
}
