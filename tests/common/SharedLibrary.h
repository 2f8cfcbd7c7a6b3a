// A library the test loads by path, as the monitoring service loads the UPS
// library and the UPS library loads its port-access library: loaded once,
// functions resolved by name, released with the object.
#pragma once

#include <string>

namespace test_support {

class SharedLibrary {
public:
    // The file-name ending of a loadable library: ".dll" on Windows, ".so"
    // on the host.
    static const char* const kSuffix;

    SharedLibrary() = default;
    explicit SharedLibrary(const std::string& path) { Load(path); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // Loads the library at path (releasing one loaded before); false when it
    // cannot be loaded.
    bool Load(const std::string& path);
    bool Loaded() const { return handle_ != nullptr; }

    // The address of an export, null when there is none.
    void* Symbol(const char* name) const;
    // Stores the export named `name` in proc; false when there is none.
    template <typename Proc> bool Get(const char* name, Proc& proc) const {
        proc = reinterpret_cast<Proc>(Symbol(name));
        return proc != nullptr;
    }

private:
    void Release();

    void* handle_ = nullptr;
};

} // namespace test_support
