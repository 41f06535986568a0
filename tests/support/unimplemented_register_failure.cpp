// Linked into every test program: an access that a model refuses fails the
// running test, with the register and why.
#include <gtest/gtest.h>

#include "mcu/refusal_text.h"
#include "mcu/unimplemented.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    vboard::set_unimplemented_handler(
        [](const vboard::UnimplementedAccess &access) { ADD_FAILURE() << vboard::refusal_text(access); });
    return true;
}();

}  // namespace
