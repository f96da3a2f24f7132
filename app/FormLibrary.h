// The form library as the program starts it: the library itself, then its control types in the
// order form descriptions expect, and the occlusion mode of new forms.
#pragma once

namespace app {

// False when the library does not start.
bool StartFormLibrary();

}  // namespace app
