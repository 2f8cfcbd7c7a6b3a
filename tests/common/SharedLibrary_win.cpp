/*
 * Loads libraries through LoadLibraryA and GetProcAddress; each object owns at most one module
 * handle, which FreeLibrary releases when it is replaced or the object is destroyed.
 */
#include "tests/common/SharedLibrary.h"

#include <windows.h>

namespace test_support {

const char* const SharedLibrary::kSuffix = ".dll";

SharedLibrary::~SharedLibrary() {
    Release();
}

bool SharedLibrary::Load(const std::string& path) {
    Release();
    handle_ = LoadLibraryA(path.c_str());
    return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    // GetProcAddress returns a function-pointer type; it is cast to void* for the shared Symbol
    // signature, and Get casts it back to the caller's type.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void SharedLibrary::Release() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

} // namespace test_support
