// Linked into every test program: an access to a register offset that no
// model implements fails the running test, with the address.
#include <gtest/gtest.h>

#include <cstdio>

#include "mcu/unimplemented.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    vboard::set_unimplemented_handler([](const vboard::UnimplementedAccess &access) {
        char text[96];
        std::snprintf(text, sizeof text, "%s of %s 0x%08X", access.is_write ? "write" : "read",
                      vboard::refused_register(access), static_cast<unsigned>(access.address));
        ADD_FAILURE() << text;
    });
    return true;
}();

}  // namespace
