// Ctrl-C and its kin end a run at once with "interrupted" and the shell's status for the signal;
// outputs still pending delete themselves as the process ends.
#pragma once

// Exit status of a run ended by SIGINT (Ctrl-C) or SIGTERM, as a shell reports a program killed
// by that signal.
constexpr int interruptedStatus = 130;
constexpr int terminatedStatus = 143;

void InstallInterruptHandler();
