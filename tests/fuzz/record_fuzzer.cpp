// libFuzzer target over what the board finds in its calibration sector at
// power-up: a 32-byte record (the rest of the sector erased) or a whole
// 1 KiB sector. Whatever the bytes, the board boots, runs one second with a
// host reading a frame, and keeps its invariants; a violation aborts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "Driver/No_Mcu_Vexa_Grayscale_Sensor_Config.h"
#include "firmware_view/firmware_objects.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Board board;
    board.record_pins(false);
    LoopWatch watch(board);
    const std::span<uint8_t> sector = record_sector(board.flash());
    std::ranges::fill(sector, 0xFF);
    std::copy_n(data, std::min(size, sector.size()), sector.begin());
    const std::vector<uint8_t> loaded(sector.begin(), sector.end());
    board.set_sensor(Channels{0, 500, 1000, 1700, 2400, 3100, 3800, 4095});

    board.power_on();
    board.run_for(ms(600));
    bool frame_read = false;
    board.host().read(board.now(), ReadOptions{},
                      [&](const ReadResult &frame) { frame_read = frame.bits.size() == 8; });
    board.run_for(ms(400));

    const auto holds = invariants_hold(board, true);
    require(holds, holds.message());
    require(frame_read, "the host frame completes");
    require(watch.passes() >= 20, "the main loop makes passes");
    require(watch.since_last_pass(board.now()) < ms(100), "the main loop is still passing");
    require(firmware::state(board).value == KEY_IDLE, "a power-up without a key press stays idle");
    const auto &sensor = firmware::sensor(board);
    for (size_t k = 0; k < 8; ++k) {
        require(sensor.Calibrated_white[k] >= sensor.Calibrated_black[k], "each channel's pair is in order");
        require(sensor.Normal_value[k] <= 4096, "normalized readings in range");
        require(sensor.Analog_value[k] <= 4095, "raw readings in range");
    }
    require(firmware::digital(board) == board.channel_leds(), "the LEDs show the byte");
    require(std::ranges::equal(sector, loaded), "the sector is only read");
    return 0;
}
