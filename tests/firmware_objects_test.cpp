// Reading firmware objects by name: a type whose size is not the object's is
// refused, as is a name the firmware does not have, and every accessor of the
// firmware view agrees with the firmware's symbol table.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "firmware_view/firmware_objects.h"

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

TEST(FirmwareObjects, EveryAccessorReachesTheObjectOfItsNameWithItsSize) {
    Board board;
    board.power_on();
    board.run_for(ms(50));
    for (const firmware::FirmwareObject &object : firmware::kFirmwareObjects) {
        EXPECT_EQ(object.address(board), board.fw_address(object.symbol)) << object.symbol;
        EXPECT_EQ(object.size, board.fw_size(object.symbol)) << object.symbol;
    }
    EXPECT_EQ(firmware::state_value(board), KEY_IDLE);
}

}  // namespace
