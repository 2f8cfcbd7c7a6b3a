/*
 * Loads libraries through dlopen and dlsym; each object owns at most one handle, which is closed
 * when it is replaced or the object is destroyed.
 */
#include "tests/common/SharedLibrary.h"

#include <dlfcn.h>

namespace test_support {

const char* const SharedLibrary::kSuffix = ".so";

SharedLibrary::~SharedLibrary() {
    Release();
}

bool SharedLibrary::Load(const std::string& path) {
    Release();
    // RTLD_NOW binds every symbol at load time, so an unresolved one makes Load fail here and not
    // at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::Release() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

} // namespace test_support
