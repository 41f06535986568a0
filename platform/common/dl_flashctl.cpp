#include "dl_flashctl.h"

// Placed in .ramfunc: the target's reset entry copies it to the start of RAM.
__attribute__((section(".ramfunc"), noinline)) DL_FLASHCTL_COMMAND_STATUS DL_FlashCTL_executeCommandFromRAM(
    const FLASHCTL_Regs *flashctl) {
    using namespace mspm0::flashctl;
    // The instance record lives in flash: take its base before the command
    // starts, or the compiler re-reads it after the CMDEXEC store and the
    // routine stalls on a flash read until the command has finished.
    const uint32_t base = flashctl->base;
    hw_write32(base + CMDEXEC, CMDEXEC_EXECUTE);
    // Done is CMDDONE with INPROGRESS clear: an INPROGRESS not yet raised at
    // the first read must not pass for the end of the command.
    uint32_t status = 0u;
    do {
        status = hw_read32(base + STATCMD) & (STATCMD_CMDDONE | STATCMD_CMDPASS | STATCMD_CMDINPROGRESS);
    } while ((status & (STATCMD_CMDDONE | STATCMD_CMDINPROGRESS)) != STATCMD_CMDDONE);
    return (status & STATCMD_CMDPASS) != 0u ? DL_FLASHCTL_COMMAND_STATUS_PASSED : DL_FLASHCTL_COMMAND_STATUS_FAILED;
}
