#include "platform/desktop/dialog_face.h"

namespace thermavik::platform {

// The desktop's own face is the one its settings name.
void UseDialogFace() {}

} // namespace thermavik::platform
