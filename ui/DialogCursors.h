// The cursors of the parameter dialog: loaded by the runner at each run into the module's state
// (arrowCursor, handCursor) and never freed, since they are shared handles.
#pragma once

// The system's arrow and the module's "HAND" cursor, shown over the preview.
void LoadDialogCursors();
