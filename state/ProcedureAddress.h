// Typed procedure addresses from GetProcAddress-style lookups.
#pragma once

#include <windows.h>

template <typename Procedure> Procedure ProcedureAs(FARPROC address) {
    // Through void*: a function pointer of another type is what the exporter promised.
    return reinterpret_cast<Procedure>(reinterpret_cast<void*>(address));
}
