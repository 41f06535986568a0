// SHUTDOWN and the wake-up from it, as TI's sysctl_shutdown example goes
// through them: the program counts its wake-ups in SHUTDNSTORE0, sets its
// IO up again after each wake-up before it releases them, and enters
// SHUTDOWN with PA18 as the wake-up pin (a high level wakes, TI's
// DL_GPIO_WAKEUP_ON_1). What TI's material gives to expect:
// - a wake-up is a BOR: the program starts from its reset vector, and
//   RSTCAUSE, cleared by its read, says BORWAKESHUTDN;
// - the SHUTDNSTORE bytes survive SHUTDOWN, the SRAM does not;
// - the IO keep the state they had when SHUTDOWN began (SYSSTATUS.SHDNIOLOCK)
//   until DL_SYSCTL_releaseShutdownIO, whatever the program sets up before.
// PA1 shows it: high from the power-up, low from the first wake-up's
// release, high again from the second's. After the second wake-up the
// program stays awake and sets `finished`.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_common.h"
#include "dl_gpio.h"
#include "dl_sysctl.h"

namespace {
constexpr uint32_t kLed = 1u << 1;       // PA1
constexpr uint32_t kWakePin = 1u << 18;  // PA18
constexpr uint8_t kKept = 0xA5u;         // SHUTDNSTORE1, written once at the power-up
constexpr uint32_t kLastWake = 2u;
}  // namespace

extern "C" {
volatile uint32_t boot_cause;            // RSTCAUSE at this start
volatile uint32_t cause_read_again;      // and read once more: cleared by the first read
volatile uint32_t wakes;                 // SHUTDNSTORE0 + 1 at a wake-up's start
volatile uint32_t kept;                  // SHUTDNSTORE1
volatile uint32_t locked_at_start;       // SYSSTATUS.SHDNIOLOCK before the set-up
volatile uint32_t locked_after_release;  // and after the release
volatile uint32_t finished;
}

namespace {

bool io_locked() { return (DL_SYSCTL_getStatus() & DL_SYSCTL_STATUS_SHUTDOWN_IO_LOCK_TRUE) != 0u; }

void set_up_pins(bool led_high) {
    DL_GPIO_reset(GPIOA);
    DL_GPIO_enablePower(GPIOA);
    DL_Common_delayCycles(16);  // the power-up delay before the port answers
    DL_GPIO_initDigitalOutput(1);
    DL_GPIO_initDigitalInputFeatures(18, DL_GPIO_INVERSION_DISABLE, DL_GPIO_RESISTOR_NONE, DL_GPIO_HYSTERESIS_DISABLE,
                                     DL_GPIO_WAKEUP_ON_1);
    if (led_high) {
        DL_GPIO_setPins(GPIOA, kLed);
    } else {
        DL_GPIO_clearPins(GPIOA, kLed);
    }
    DL_GPIO_enableOutput(GPIOA, kLed);
}

}  // namespace

int main(void) {
    boot_cause = DL_SYSCTL_getResetCause();
    cause_read_again = DL_SYSCTL_getResetCause();
    locked_at_start = io_locked() ? 1u : 0u;
    if (boot_cause == DL_SYSCTL_RESET_CAUSE_BOR_WAKE_FROM_SHUTDOWN) {
        wakes = DL_SYSCTL_getShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_0) + 1u;
        DL_SYSCTL_setShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_0, static_cast<uint8_t>(wakes));
        set_up_pins(wakes % 2u == 0u);
        DL_Common_delayCycles(3200);  // 100 us with the pins set up and still held
        DL_SYSCTL_releaseShutdownIO();
    } else {
        wakes = 0;
        DL_SYSCTL_setShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_0, 0u);
        DL_SYSCTL_setShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_1, kKept);
        set_up_pins(true);
    }
    locked_after_release = io_locked() ? 1u : 0u;
    kept = DL_SYSCTL_getShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_1);
    if (wakes == kLastWake) {
        finished = 1u;
        for (;;) {
            __WFI();
        }
    }
    // A wake-up pin still high would wake the device at once.
    while (DL_GPIO_readPins(GPIOA, kWakePin) != 0u) {
    }
    DL_SYSCTL_setPowerPolicySHUTDOWN();
    for (;;) {
        __WFI();
    }
}
