// What the DOS entry needs of the DOS console beside system_console.h: a run
// that ends at the trap ends without unwinding, so the screen is given back
// from there.
#pragma once

namespace orvant {

// The cursor's shape and place given back, once; nothing when the screen
// was never taken.
void GiveScreenBack();

}  // namespace orvant
