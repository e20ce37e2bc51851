// The Plugin unit: loads plug-in libraries on a script's request, registers
// the functions they name, and unloads them at shut-down.
#ifndef KS_ENGINE_PLUGINMANAGER_H
#define KS_ENGINE_PLUGINMANAGER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dstring.h"
#include "base/dthread.h"
#include "hostapi/ks_hostapi_types.h"

namespace kevra {

// One script-callable plug-in function.
class CPluginFunction : public DObject {
public:
    bool Set(const char* name, KsPluginFunction entry);
    // Calls the entry; true when it returned non-zero.
    bool Call(int32_t argument);
    const DString& GetName() const { return name_; }

private:
    DString name_;
    KsPluginFunction entry_ = nullptr;
};

class CPluginManager {
public:
    // Loads folder/name, else folder/name.vrx, else folder/name.dll, by its
    // full path; checks the version, initialises the plug-in and registers
    // its functions. False, with a log line, on failure.
    bool Load(const char* folder, const char* name);
    // The function registered under the name (ASCII case ignored), or empty.
    DRefPtr<CPluginFunction> FindFunction(const char* name) const;
    // Forgets every function, calls ksUnloadExit then ksUnloadSystem of each
    // library in load order, then frees them in load order. Before a library
    // is freed (here, or when its load fails), every main-window hook whose
    // code lies inside it is removed.
    void UnloadAll();

    size_t GetModuleCount() const { return modules_.size(); }
    size_t GetFunctionCount() const { return functions_.size(); }

private:
    std::vector<std::unique_ptr<DModule>> modules_;
    std::vector<DRefPtr<CPluginFunction>> functions_;
};

CPluginManager& ThePluginManager();

// The Plugin unit: nothing to start (no mutex is held when the scripts
// start); shut-down closes the single-instance mutex, then unloads.
bool PluginUnitStart();
void PluginUnitStop();

}  // namespace kevra

#endif
