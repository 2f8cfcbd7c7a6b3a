// DLClass: one dynamically loaded library, loaded by path and bound by name.
//
// A derived class resolves the functions it needs in BindFunctions(). A
// library whose binding fails stays loaded until UnloadModule(), so the
// caller can still ask for the system's error text. The destructor unloads.
#pragma once

#include <string>

class DLClass {
public:
    DLClass() = default;
    DLClass(const DLClass&) = delete;
    DLClass& operator=(const DLClass&) = delete;

    virtual void* ProcAddress(const char* name);
    virtual int BindFunctions() = 0;
    virtual ~DLClass();
    virtual int LoadModule(const std::string& path);
    virtual int LoadModule(const char* path);
    virtual int UnloadModule();
    virtual bool IsModuleLoaded();
    virtual std::string LastErrorText();
    virtual void OnUnload() {}
    virtual DLClass* Self() { return this; }
    virtual void* ModuleHandle() { return module_; }

private:
    void* module_ = nullptr;
};
