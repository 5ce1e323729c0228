// The status the program ends with, written to the file that KRFHOST_STATUS_FILE names (when it
// is set) just before it returns. Under Wine a process whose session is stopped under it ends
// with status 0 as if it had finished: the file tells the program that started the host which
// of the two happened.
#pragma once

void ReportFinalStatus(int status);
