// A test firmware for the skip of repeating passes: a main loop that polls
// PA1 with the same read in every pass and counts its passes where no access
// shows it, raising PA0 only when the count reaches kRaiseAt. Two passes make
// the same call with the same answer and differ only in the count, so only a
// compare of the firmware's whole state can tell them apart: a skip that
// missed the count would raise PA0 late.
//
// Where the count lives is the test's choice, written to `poll_counter`
// before the reset handler runs: a static, a local the compiler keeps in a
// callee-saved register across the calls, a local in the stack frame, or no
// count at all (the loop then waits for PA1 to rise, and every pass is
// skippable).
#include <cstdint>

#include "driverlib.h"
#include "hw_access.h"

namespace {

constexpr uint32_t kRaiseAt = 3000;
constexpr uint32_t kOut = 1u << 0;  // PA0
constexpr uint32_t kIn = 1u << 1;   // PA1

enum Counter : uint32_t { kInStatic, kInRegister, kInStack, kNone };

void raise_out() { DL_GPIO_setPins(GPIOA, kOut); }
bool in_high() { return DL_GPIO_readPins(GPIOA, kIn) != 0; }

uint32_t g_passes = 0;

[[noreturn, gnu::noinline]] void count_in_static() {
    for (;;) {
        (void)in_high();
        if (++g_passes == kRaiseAt) {
            raise_out();
        }
    }
}

[[noreturn, gnu::noinline]] void count_in_register() {
    uint32_t passes = 0;
    for (;;) {
        (void)in_high();
        if (++passes == kRaiseAt) {
            raise_out();
        }
    }
}

[[noreturn, gnu::noinline]] void count_in_stack() {
    volatile uint32_t passes = 0;
    for (;;) {
        (void)in_high();
        passes = passes + 1;
        if (passes == kRaiseAt) {
            raise_out();
        }
    }
}

[[noreturn, gnu::noinline]] void wait_for_in() {
    while (!in_high()) {
    }
    raise_out();
    for (;;) {
        hw_wfi();
    }
}

void reset_handler();

}  // namespace

extern "C" {
__attribute__((visibility("default"))) uint32_t poll_counter = kInStatic;
__attribute__((visibility("default"))) uint32_t __StackTop[1];
// The stack's slot and the reset handler; every other slot is empty (an
// exception taken there halts the CPU).
__attribute__((visibility("default"))) extern const uintptr_t __Vectors[48];
const uintptr_t __Vectors[48] = {reinterpret_cast<uintptr_t>(__StackTop), reinterpret_cast<uintptr_t>(&reset_handler)};
}

namespace {

void reset_handler() {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_GPIO_initDigitalOutput(0);
    DL_GPIO_initDigitalInput(1);
    DL_GPIO_enableOutput(GPIOA, kOut);
    switch (poll_counter) {
        case kInStatic:
            count_in_static();
        case kInRegister:
            count_in_register();
        case kInStack:
            count_in_stack();
        default:
            wait_for_in();
    }
}

}  // namespace
