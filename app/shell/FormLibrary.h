// The form library as the program starts it: the library itself, then its control types in the
// order form descriptions expect, and the occlusion mode of new forms.
#pragma once

#include <cstdint>

namespace VM::PXG {
class Form;
}

namespace app {

// False when the library does not start.
bool StartFormLibrary();

// Whether a switch's report on the form is an activation: the mouse released over the switch,
// or a report without a mouse record (the program's own activation).
bool SwitchReleasedOver(const VM::PXG::Form& form, std::uint32_t id, void* data);

}  // namespace app
