// Reading firmware objects by name: a type whose size is not the object's is
// refused, as is a name the firmware does not have, and every accessor the
// tests use agrees with the firmware's symbol table.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "firmware_objects.h"

namespace {

using namespace vboard;

// The first three reads name objects that exist but ask for a type of another size. The fourth
// names nothing the firmware has. The two failures throw from separate branches of the standard
// exceptions, so neither can pass for the other.
TEST(FirmwareObjects, AReadOfTheWrongSizeIsRefused) {
    Board board;
    EXPECT_THROW(board.fw<uint16_t>("Tick"), std::logic_error);
    EXPECT_THROW(board.fw<uint64_t>("state"), std::logic_error);
    // The object is the whole 16-byte array, so asking for one 2-byte element is refused too.
    EXPECT_THROW(board.fw_value<unsigned short>("Anolog"), std::logic_error);
    EXPECT_THROW(board.fw<int>("no_such_object"), std::runtime_error);
    EXPECT_EQ(board.fw_size("Anolog"), 16u);
    EXPECT_EQ(board.fw_size("sensor"), sizeof(No_MCU_Sensor));
}

TEST(FirmwareObjects, EveryAccessorReachesTheObjectOfItsName) {
    Board board;
    board.power_on();
    board.run_for(ms(50));
    // Binding to const volatile accepts plain and volatile objects alike, and the untyped pointer
    // lets objects of different types share one table.
    const auto at = [](const volatile auto &object) { return static_cast<const volatile void *>(&object); };
    const std::pair<const char *, const volatile void *> objects[] = {
        {"state", at(firmware::state(board))},
        {"long_err_flag", at(firmware::long_err_flag(board))},
        {"key_pressed", at(firmware::key_pressed(board))},
        {"last_key_time", at(firmware::last_key_time(board))},
        {"long_pressed_key_time", at(firmware::long_pressed_key_time(board))},
        {"Tick", at(firmware::tick(board))},
        {"Reg_tick", at(firmware::reg_tick(board))},
        {"ADC_VALUE", at(firmware::adc_value(board))},
        {"sensor", at(firmware::sensor(board))},
        {"Digtal", at(firmware::digital(board))},
        {"reg", at(firmware::reg(board))},
        {"index", at(firmware::index(board))},
        {"white", at(firmware::white(board))},
        {"black", at(firmware::black(board))},
        {"Anolog", at(firmware::analog(board))},
    };
    for (const auto &[name, address] : objects) {
        // Streaming the name tells which row failed, since the loop shares one assertion.
        EXPECT_EQ(address, board.fw_address(name)) << name;
    }
    // This accessor returns a copy and has no address to compare, so it is checked by value.
    EXPECT_EQ(firmware::state_value(board), KEY_IDLE);
}

}  // namespace
