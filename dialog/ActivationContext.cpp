#include "dialog/ActivationContext.h"

#include "state/ModuleInstance.h"
#include "state/ProcedureAddress.h"

namespace {

using CreateActCtxProc = HANDLE(WINAPI*)(const ACTCTXA*);
using ActivateActCtxProc = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
using DeactivateActCtxProc = BOOL(WINAPI*)(DWORD, ULONG_PTR);

// The manifest of a library that asks for isolation (ISOLATIONAWARE_MANIFEST_RESOURCE_ID).
constexpr WORD moduleManifestId = 2;

enum class Support { unknown, available, absent };

struct ContextState {
    ActivationLookup lookup = nullptr;
    Support support = Support::unknown;
    HANDLE context = INVALID_HANDLE_VALUE;
    ActivateActCtxProc activate = nullptr;
    DeactivateActCtxProc deactivate = nullptr;
};

ContextState state;

FARPROC SystemLookup(const char* name) {
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

bool MeansNoContexts(DWORD error) {
    return error == ERROR_PROC_NOT_FOUND || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Looks the functions up and creates the context once. False when this attempt failed for a
// reason other than a system without contexts; the next call tries again.
bool PrepareContext() {
    const ActivationLookup lookup = state.lookup != nullptr ? state.lookup : &SystemLookup;
    const auto create = ProcedureAs<CreateActCtxProc>(lookup("CreateActCtxA"));
    state.activate = ProcedureAs<ActivateActCtxProc>(lookup("ActivateActCtx"));
    state.deactivate = ProcedureAs<DeactivateActCtxProc>(lookup("DeactivateActCtx"));
    if (create == nullptr || state.activate == nullptr || state.deactivate == nullptr) {
        state.support = Support::absent;
        return true;
    }
    ACTCTXA request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = moduleInstance;
    request.lpResourceName = MAKEINTRESOURCEA(moduleManifestId);
    const HANDLE context = create(&request);
    if (context == INVALID_HANDLE_VALUE) {
        if (MeansNoContexts(GetLastError())) {
            state.support = Support::absent;
            return true;
        }
        return false;
    }
    state.context = context;
    state.support = Support::available;
    return true;
}

} // namespace

void SetActivationLookup(ActivationLookup lookup) {
    state.lookup = lookup;
    ResetActivationContext();
}

void ResetActivationContext() {
    // The context handle is kept for the module's lifetime and never released: forgetting it
    // here only matters to tests, which replace the lookup.
    const ActivationLookup lookup = state.lookup;
    state = ContextState{};
    state.lookup = lookup;
}

bool EnterModuleContext(ActivationScope& scope) {
    scope = ActivationScope{};
    if (state.support == Support::unknown && !PrepareContext()) {
        return false;
    }
    if (state.support == Support::absent) {
        return true;
    }
    if (state.activate(state.context, &scope.cookie)) {
        scope.active = true;
        return true;
    }
    if (MeansNoContexts(GetLastError())) {
        state.support = Support::absent;
        return true;
    }
    return false;
}

void LeaveModuleContext(const ActivationScope& scope) {
    if (!scope.active) {
        return;
    }
    const DWORD error = GetLastError();
    state.deactivate(0, scope.cookie);
    SetLastError(error);
}
