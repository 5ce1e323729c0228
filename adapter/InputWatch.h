// Whether the user has acted while the preview computes: a key, a mouse button, or a message
// posted to the dialog's thread (the dialog's own loop posts typed input that way). Mouse
// movement alone does not count, so a pointer moved over a busy dialog never keeps the preview
// from finishing. Looked at on the dialog's thread, without removing or dispatching anything.
#pragma once

#include <windows.h>

// At the start of a preview run: the next look reads the queue at once.
void StartInputWatch();

// True when such input waits in the calling thread's queue. Reads the queue at most every few
// milliseconds, so it may be asked at every pacing point of the engine.
bool InputWaiting();
