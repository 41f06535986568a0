// The host side of the board's clocked serial output, and what its byte says
// about the line. Kept free of the heap and of any library so that it builds
// for a small controller as it is.
#include "grayscale_reader.h"

namespace {

// Zero is the caller's way to ask for the default, so both the check and the two readers must take
// the pause through here and not from the configuration directly.
uint32_t pause_of(uint32_t pause_us) { return pause_us == 0 ? GS_DEFAULT_PAUSE_US : pause_us; }

// The limit applies to the resolved value: 0 passes because it stands for 2000 us, 1000 is refused
// and 1001 is the shortest accepted.
gs_status check_pause(uint32_t pause_us) { return pause_of(pause_us) < GS_MIN_PAUSE_US ? GS_ERR_PAUSE : GS_OK; }

// Whole microseconds of half a clock period, rounded up: the clock never runs
// faster than asked.
uint32_t half_period_us(uint32_t clock_hz) { return (500000u + clock_hz - 1u) / clock_hz; }

// Each turn clears the lowest set bit, so the loop runs once per one: 0b0110 becomes 0b0100, then
// 0, and n is 2.
int popcount8(uint8_t v) {
    int n = 0;
    for (; v != 0; v = static_cast<uint8_t>(v & (v - 1u))) {
        ++n;
    }
    return n;
}

// Shared by the pin and SPI readers. A read error ends it at once and leaves *byte untouched.
template <typename Read>
gs_status read_until_two_agree(Read read_once, uint8_t *byte, int tries) {
    if (tries < 2) {
        tries = 2;
    }
    uint8_t previous = 0;
    gs_status status = read_once(&previous);
    if (status != GS_OK) {
        return status;
    }
    for (int i = 1; i < tries; ++i) {
        uint8_t current = 0;
        status = read_once(&current);
        if (status != GS_OK) {
            return status;
        }
        if (current == previous) {
            *byte = current;
            return GS_OK;
        }
        // Only neighbouring frames are compared: A, B, A in three tries ends as GS_UNSTABLE
        // although A came twice.
        previous = current;
    }
    *byte = previous;
    return GS_UNSTABLE;
}

}  // namespace

extern "C" {

gs_status gs_check_pins(const gs_pins *pins) {
    if (pins == nullptr || pins->set_clock == nullptr || pins->read_data == nullptr || pins->wait_us == nullptr) {
        return GS_ERR_CALLBACK;
    }
    if (pins->clock_hz == 0 || pins->clock_hz > GS_MAX_CLOCK_HZ) {
        return GS_ERR_CLOCK;
    }
    return check_pause(pins->pause_us);
}

gs_status gs_check_spi(const gs_spi *spi) {
    if (spi == nullptr || spi->transfer == nullptr || spi->wait_us == nullptr) {
        return GS_ERR_CALLBACK;
    }
    return check_pause(spi->pause_us);
}

gs_status gs_read_byte(const gs_pins *pins, uint8_t *byte) {
    const gs_status status = gs_check_pins(pins);
    if (status != GS_OK) {
        return status;
    }
    // The check above has excluded a rate of 0, which would divide by zero here. At 105000 Hz the
    // half period of 4.76 us becomes 5 us.
    const uint32_t half = half_period_us(pins->clock_hz);
    // The clock must already be low during the pause, so that the first set_clock(1) below makes a
    // real rising edge for bit 0.
    pins->set_clock(pins->ctx, 0);
    pins->wait_us(pins->ctx, pause_of(pins->pause_us));
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // The pause has already held the clock low before bit 0; only later bits need their own
        // low half.
        if (bit != 0) {
            pins->wait_us(pins->ctx, half);
        }
        pins->set_clock(pins->ctx, 1);
        pins->wait_us(pins->ctx, half);
        // Mode 1: the board changed DATA_OUT after the rising edge; the bit is
        // taken as the clock falls.
        if (pins->read_data(pins->ctx) != 0) {
            value = static_cast<uint8_t>(value | (1u << bit));
        }
        pins->set_clock(pins->ctx, 0);
    }
    *byte = value;
    return GS_OK;
}

gs_status gs_spi_read_byte(const gs_spi *spi, uint8_t *byte) {
    const gs_status status = gs_check_spi(spi);
    if (status != GS_OK) {
        return status;
    }
    // Without a chip select the pause alone makes the coming eight clocks start at bit 0.
    spi->wait_us(spi->ctx, pause_of(spi->pause_us));
    const uint8_t received = spi->transfer(spi->ctx);
    *byte = spi->msb_first != 0 ? gs_reverse_bits(received) : received;
    return GS_OK;
}

gs_status gs_read_checked(const gs_pins *pins, uint8_t *byte, int tries) {
    return read_until_two_agree([pins](uint8_t *b) { return gs_read_byte(pins, b); }, byte, tries);
}

gs_status gs_spi_read_checked(const gs_spi *spi, uint8_t *byte, int tries) {
    return read_until_two_agree([spi](uint8_t *b) { return gs_spi_read_byte(spi, b); }, byte, tries);
}

// Bit k moves to bit 7 - k: 0x06 (bits 1 and 2) gives 0x60 (bits 6 and 5).
uint8_t gs_reverse_bits(uint8_t byte) {
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((byte >> bit) & 1u) {
            reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
        }
    }
    return reversed;
}

uint8_t gs_line_mask(uint8_t byte, gs_polarity polarity) {
    // The complement is computed as int, and the cast keeps its low eight bits: 0xE7 over a dark
    // line gives 0x18.
    return polarity == GS_LIGHT_LINE ? byte : static_cast<uint8_t>(~byte);
}

void gs_tracker_init(gs_tracker *tracker, gs_polarity polarity) {
    tracker->polarity = polarity;
    // A value outside 0 .. 7000 is needed, as 0 is a real position, that of channel 0 alone.
    tracker->last_position = -1;
}

gs_line gs_track(gs_tracker *tracker, uint8_t byte) {
    constexpr int kCentre = GS_POSITION_MAX / 2;
    gs_line line{};
    line.line_mask = gs_line_mask(byte, tracker->polarity);
    line.width = popcount8(line.line_mask);
    if (line.width == 8) {
        line.state = GS_ALL_LINE;
        // last_position stays as it was, so a line lost right after a full bar is still placed on
        // the side where it was before the bar.
        line.position = kCentre;
    } else if (line.width > 0) {
        int sum = 0;
        for (int k = 0; k < 8; ++k) {
            if ((line.line_mask >> k) & 1u) {
                sum += k * GS_POSITION_STEP;
            }
        }
        line.state = GS_LINE;
        // Adding half the width rounds to the nearest unit: channels 0, 2 and 3 give (5000 + 1) /
        // 3 = 1667, channels 3 and 4 give 3500.
        line.position = (sum + line.width / 2) / line.width;
        tracker->last_position = line.position;
    } else {
        line.state = GS_NO_LINE;
    }
    const int last = tracker->last_position;
    // A last position of exactly 3500 favours neither side, so a line lost there is reported at
    // the centre.
    line.last_side = last < 0 || last == kCentre ? GS_SIDE_NONE : (last < kCentre ? GS_SIDE_LOW : GS_SIDE_HIGH);
    if (line.state == GS_NO_LINE) {
        line.position =
            line.last_side == GS_SIDE_LOW ? 0 : (line.last_side == GS_SIDE_HIGH ? GS_POSITION_MAX : kCentre);
    }
    return line;
}

}  // extern "C"
