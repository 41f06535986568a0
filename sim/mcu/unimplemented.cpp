#include "mcu/unimplemented.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vboard {

namespace {

UnimplementedHandler &handler() {
    static UnimplementedHandler current;
    return current;
}

}  // namespace

UnimplementedHandler set_unimplemented_handler(UnimplementedHandler replacement) {
    return std::exchange(handler(), std::move(replacement));
}

namespace {
uint64_t g_reports = 0;
}

uint64_t unimplemented_reports() { return g_reports; }

void report_unimplemented(uint32_t address, bool is_write, uint32_t value) {
    ++g_reports;
    if (handler()) {
        handler()(UnimplementedAccess{address, is_write, value});
        return;
    }
    (void)std::fprintf(stderr, "vboard: %s of unimplemented register 0x%08X\n", is_write ? "write" : "read",
                       static_cast<unsigned>(address));
    std::abort();
}

}  // namespace vboard
