#pragma once

#include <windows.h>

// The module's own instance: where its resources live and its window classes belong.
extern HINSTANCE moduleInstance;
