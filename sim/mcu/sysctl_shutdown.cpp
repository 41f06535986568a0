#include "mcu/sysctl_shutdown.h"

#include <algorithm>
#include <utility>

#include "mcu/unimplemented.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"

namespace vboard {

using namespace mspm0::sysctl;

namespace {

constexpr uint32_t offset_of(uint32_t address) { return address - mspm0::SYSCTL_BASE; }
constexpr bool is_store(uint32_t offset) { return offset - SHUTDNSTORE0 < 4u * SHUTDNSTORE_COUNT && offset % 4u == 0u; }

}  // namespace

void SysctlShutdown::power_on_reset() {
    store_.fill(0);
    cause_ = RSTCAUSE_ID_NORST;
    record_cause(RSTCAUSE_ID_PORHWFAIL);
    shut_down_ = io_locked_ = false;
    wake_pins_ = wake_levels_ = 0;
}

bool SysctlShutdown::owns(uint32_t offset) {
    return offset == SYSSTATUS || offset == RSTCAUSE || offset == SHDNIOREL || is_store(offset);
}

// SYSSTATUS's other fields (the BOR threshold in force, the supply monitors'
// and the flash ECC's flags, the locks of NRST and SWD, the reboot count)
// read 0: none of them is modelled.
uint32_t SysctlShutdown::read(uint32_t address) {
    const uint32_t offset = offset_of(address);
    if (is_store(offset)) {
        return store_[(offset - SHUTDNSTORE0) / 4u];
    }
    switch (offset) {
        case SYSSTATUS:
            return io_locked_ ? SYSSTATUS_SHDNIOLOCK : 0u;
        case RSTCAUSE:
            return std::exchange(cause_, RSTCAUSE_ID_NORST);
        default:
            report_unimplemented(address, false);  // SHDNIOREL is write-only
            return 0;
    }
}

bool SysctlShutdown::write(uint32_t address, uint32_t value) {
    const uint32_t offset = offset_of(address);
    if (is_store(offset)) {
        if ((value & ~SHUTDNSTORE_DATA_MASK) != 0) {
            report_unimplemented(address, true, value);  // 8 bits a word; their parity is the hardware's
        }
        store_[(offset - SHUTDNSTORE0) / 4u] = value & SHUTDNSTORE_DATA_MASK;
        return false;
    }
    if (offset != SHDNIOREL) {
        report_unimplemented(address, true, value);  // SYSSTATUS and RSTCAUSE are read-only
        return false;
    }
    if ((value & SHDNIOREL_KEY_MASK) != SHDNIOREL_KEY) {
        return false;  // without its key the store does nothing
    }
    if ((value & ~(SHDNIOREL_KEY_MASK | SHDNIOREL_RELEASE)) != 0) {
        report_unimplemented(address, true, value);
    }
    if ((value & SHDNIOREL_RELEASE) == 0 || !io_locked_) {
        return false;
    }
    io_locked_ = false;
    return true;
}

void SysctlShutdown::enter(uint32_t wake_pins, uint32_t wake_levels) {
    shut_down_ = true;
    io_locked_ = true;
    wake_pins_ = wake_pins;
    wake_levels_ = wake_levels & wake_pins;
}

void SysctlShutdown::wake() {
    shut_down_ = false;
    wake_pins_ = wake_levels_ = 0;
    record_cause(RSTCAUSE_ID_BORWAKESHUTDN);
}

void SysctlShutdown::record_cause(uint32_t id) { cause_ = cause_ == RSTCAUSE_ID_NORST ? id : std::min(cause_, id); }

}  // namespace vboard
