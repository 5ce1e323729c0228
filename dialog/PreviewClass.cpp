#include "dialog/PreviewClass.h"

#include "dialog/ActivationContext.h"
#include "preview/PreviewWindow.h"
#include "state/WindowObjects.h"

namespace {

constexpr const char* previewClassName = "Preview";

} // namespace

int RegisterPreviewClass(HINSTANCE instance) {
    // No class cursor and no background brush: the system then never paints the control's
    // background and never resets the cursor the preview sets.
    WNDCLASSA previewClass{};
    previewClass.style = CS_HREDRAW | CS_VREDRAW;
    previewClass.lpfnWndProc = &PreviewWndProc;
    previewClass.hInstance = instance;
    previewClass.lpszClassName = previewClassName;

    ActivationScope scope;
    if (!EnterModuleContext(scope)) {
        return 1;
    }
    const ATOM atom = RegisterWindowClass(previewClass);
    LeaveModuleContext(scope);
    return atom == 0 ? 1 : 0;
}

void UnregisterPreviewClass(HINSTANCE instance) {
    ActivationScope scope;
    if (!EnterModuleContext(scope)) {
        return;
    }
    UnregisterWindowClass(previewClassName, instance);
    LeaveModuleContext(scope);
}
