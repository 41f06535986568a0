// Host runtime entry. On the host the dynamic loader has already laid out the
// firmware's static storage, and the simulator restores that image at every
// power-up, so the memory initialisation is done by the time we get here.
#include <cstdint>

#include "hw_access.h"
#include "runtime.h"

int main(void);

// The stack is the simulator's; this symbol only gives the vector table's
// first slot something to point at, as the linker script does on the target.
uint32_t __StackTop[1];

extern "C" void _c_int00(void) {
    main();
    for (;;) {
        hw_nop();
    }
}
