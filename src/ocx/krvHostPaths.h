// Hosts under Wine speak Windows paths; the engine speaks Linux ones. The conversion happens here, at
// the boundary, with Wine's own functions, so a folder set as "C:\NFe\Log\" reads back as written.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>

#include "ocx/krvBstr.h"
#include "ocx/krvEngineBridge.h"

namespace krv::ocx {

// This module's handle, kept by DllMain.
HMODULE ModuleHandle();
void SetModuleHandle(HMODULE aModule);
// This module's own path (null when it does not fit MAX_PATH). The registry names it and the type
// library is read from it.
TBstr ModulePath();

// The path conversion every session uses.
std::shared_ptr<const THostPaths> WineHostPaths();

// Hands the engine the host executable's folder as program folder (once per process); native code
// under Wine would otherwise see only Wine's loader.
void HandHostProgramFolder();

}  // namespace krv::ocx
