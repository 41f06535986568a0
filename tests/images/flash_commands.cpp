// Flash commands the way TI's flash examples issue them, each after a
// clear-status: a sector erase, programs of 8, 16, 32 and 64 bits without and
// with ECC (one flash word each), a read verify of every word as written and
// one with wrong data, blank verifies, a program refused by a sector's
// protection and an erase refused by the whole main flash's. Then two polls
// of one erase's status, one from SRAM and one from flash: on a single-bank
// flash the flash one cannot run while the erase does. The test reads the
// results by symbol and the flash itself.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_flashctl.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

extern "C" {

// Each command's DL_FLASHCTL_COMMAND_STATUS and DL_FLASHCTL_FAIL_TYPE, in order.
uint32_t statuses[32];
uint32_t fail_types[32];
uint32_t commands;
uint32_t polls_from_ram;         // STATCMD reads until an erase issued from SRAM was done
uint32_t polls_from_flash;       // the same from flash
uint32_t polls_after_return[2];  // from flash, after an SRAM routine started the erase and returned (twice)
uint32_t polls_after_view_read;  // from SRAM, after a read of the flash's read view at 0x0040_0000
uint32_t view_word;              // what that read returned
uint32_t ticks_during_erase;     // SysTick interrupts (handler in flash, every 100 us) while an SRAM poll ran
volatile uint32_t ticks;
volatile uint32_t finished;  // 1 when every command is done

void SysTick_Handler(void) { ticks = ticks + 1u; }

}  // extern "C"

namespace {

constexpr uint32_t kSector = 0xE000;      // sector 56, far above the program
constexpr uint32_t kPollSector = 0xE400;  // the next: the polls' erases leave the results alone

uint8_t data8 = 0x11;
uint16_t data16 = 0x2222;
uint32_t data32 = 0x33333333u;
uint32_t data64[2] = {0xABCDEF00u, 0x12345678u};
uint32_t wrong64[2] = {0xABCDEF00u, 0x12345679u};

void note(DL_FLASHCTL_COMMAND_STATUS status) {
    statuses[commands] = status;
    fail_types[commands] = DL_FlashCTL_getFailureStatus(FLASHCTL);
    ++commands;
}

void open_sector(uint32_t sector = kSector) {
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    DL_FlashCTL_unprotectSector(FLASHCTL, sector, DL_FLASHCTL_REGION_SELECT_MAIN);
}

void erase_sector() {
    open_sector();
    note(DL_FlashCTL_eraseMemoryFromRAM(FLASHCTL, kSector, DL_FLASHCTL_COMMAND_SIZE_SECTOR));
}

void program_every_size(uint32_t at, bool ecc) {
    open_sector();
    note(ecc ? DL_FlashCTL_programMemoryFromRAM8WithECCGenerated(FLASHCTL, at, &data8)
             : DL_FlashCTL_programMemoryFromRAM8(FLASHCTL, at, &data8));
    open_sector();
    note(ecc ? DL_FlashCTL_programMemoryFromRAM16WithECCGenerated(FLASHCTL, at + 8, &data16)
             : DL_FlashCTL_programMemoryFromRAM16(FLASHCTL, at + 8, &data16));
    open_sector();
    note(ecc ? DL_FlashCTL_programMemoryFromRAM32WithECCGenerated(FLASHCTL, at + 16, &data32)
             : DL_FlashCTL_programMemoryFromRAM32(FLASHCTL, at + 16, &data32));
    open_sector();
    note(ecc ? DL_FlashCTL_programMemoryFromRAM64WithECCGenerated(FLASHCTL, at + 24, data64)
             : DL_FlashCTL_programMemoryFromRAM64(FLASHCTL, at + 24, data64));
}

void verify_every_size(uint32_t at, bool ecc) {
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(ecc ? DL_FlashCTL_readVerifyFromRAM8WithECCGenerated(FLASHCTL, at, &data8)
             : DL_FlashCTL_readVerifyFromRAM8(FLASHCTL, at, &data8));
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(ecc ? DL_FlashCTL_readVerifyFromRAM16WithECCGenerated(FLASHCTL, at + 8, &data16)
             : DL_FlashCTL_readVerifyFromRAM16(FLASHCTL, at + 8, &data16));
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(ecc ? DL_FlashCTL_readVerifyFromRAM32WithECCGenerated(FLASHCTL, at + 16, &data32)
             : DL_FlashCTL_readVerifyFromRAM32(FLASHCTL, at + 16, &data32));
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(ecc ? DL_FlashCTL_readVerifyFromRAM64WithECCGenerated(FLASHCTL, at + 24, data64)
             : DL_FlashCTL_readVerifyFromRAM64(FLASHCTL, at + 24, data64));
}

// Starts an erase of the sector; inlined where it is called, so that the
// CMDEXEC store runs from the caller's memory.
__attribute__((always_inline)) inline void start_erase() {
    using namespace mspm0::flashctl;
    hw_write32(mspm0::FLASHCTL_BASE + CMDTYPE, COMMAND_ERASE | SIZE_SECTOR);
    hw_write32(mspm0::FLASHCTL_BASE + CMDADDR, kPollSector);
    hw_write32(mspm0::FLASHCTL_BASE + CMDEXEC, CMDEXEC_EXECUTE);
}

// STATCMD reads until the command is done (and no longer in progress).
__attribute__((always_inline)) inline uint32_t polls_until_done() {
    using namespace mspm0::flashctl;
    uint32_t reads = 1;
    while ((hw_read32(mspm0::FLASHCTL_BASE + STATCMD) & (STATCMD_CMDDONE | STATCMD_CMDINPROGRESS)) != STATCMD_CMDDONE) {
        ++reads;
    }
    return reads;
}

__attribute__((section(".ramfunc"), noinline)) void erase_and_poll_from_ram() {
    start_erase();
    polls_from_ram = polls_until_done();
}

__attribute__((noinline)) void erase_and_poll_from_flash() {
    start_erase();
    polls_from_flash = polls_until_done();
}

// Starts the erase and returns after about 50 us spent in SRAM.
// From SRAM: a read through the flash's read view waits for the erase too.
__attribute__((section(".ramfunc"), noinline)) void erase_read_view_and_poll_from_ram() {
    start_erase();
    view_word = hw_read32(mspm0::FLASH_ALIAS_BASE + kSector + 24);
    polls_after_view_read = polls_until_done();
}

__attribute__((section(".ramfunc"), noinline)) void erase_from_ram() {
    start_erase();
    for (uint32_t spin = 0; spin < 400u; ++spin) {
        __asm volatile("nop");
    }
}

__attribute__((noinline)) uint32_t erase_from_ram_poll_from_flash() {
    open_sector(kPollSector);
    erase_from_ram();
    return polls_until_done();
}

// With SysTick interrupting every 100 us: the ticks counted while the erase
// ran, polled from SRAM.
__attribute__((section(".ramfunc"), noinline)) void erase_and_poll_from_ram_counting_ticks() {
    const uint32_t before = ticks;
    start_erase();
    (void)polls_until_done();
    ticks_during_erase = ticks - before;
}

}  // namespace

int main(void) {
    erase_sector();  // 0
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(DL_FlashCTL_blankVerifyFromRAM(FLASHCTL, kSector));  // 1
    program_every_size(kSector, false);                       // 2..5
    program_every_size(kSector + 32, true);                   // 6..9
    verify_every_size(kSector, false);                        // 10..13
    verify_every_size(kSector + 32, true);                    // 14..17
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(DL_FlashCTL_readVerifyFromRAM64(FLASHCTL, kSector + 24, wrong64));  // 18
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(DL_FlashCTL_blankVerifyFromRAM(FLASHCTL, kSector));  // 19
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    note(DL_FlashCTL_blankVerifyFromRAM(FLASHCTL, kSector + 64));  // 20
    // As TI's dynamic protection example: a sector protected again, then the
    // whole main flash.
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    DL_FlashCTL_unprotectSector(FLASHCTL, kSector, DL_FLASHCTL_REGION_SELECT_MAIN);
    DL_FlashCTL_protectSector(FLASHCTL, kSector, DL_FLASHCTL_REGION_SELECT_MAIN);
    note(DL_FlashCTL_programMemoryFromRAM32(FLASHCTL, kSector + 64, &data32));  // 21
    DL_FlashCTL_executeClearStatus(FLASHCTL);
    DL_FlashCTL_unprotectSector(FLASHCTL, kSector, DL_FLASHCTL_REGION_SELECT_MAIN);
    DL_FlashCTL_protectMainMemory(FLASHCTL);
    note(DL_FlashCTL_eraseMemoryFromRAM(FLASHCTL, kSector, DL_FLASHCTL_COMMAND_SIZE_SECTOR));  // 22

    open_sector(kPollSector);
    erase_and_poll_from_ram();
    open_sector(kPollSector);
    erase_and_poll_from_flash();
    open_sector(kPollSector);
    erase_read_view_and_poll_from_ram();
    polls_after_return[0] = erase_from_ram_poll_from_flash();
    polls_after_return[1] = erase_from_ram_poll_from_flash();  // the same code once more
    SysTick_Config(3200u);                                     // 100 us at 32 MHz
    open_sector(kPollSector);
    erase_and_poll_from_ram_counting_ticks();

    finished = 1;
    for (;;) {
        __asm volatile("wfi");
    }
}
