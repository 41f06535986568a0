// Reads the grayscale sensor board through a Linux SPI controller (spidev)
// and prints where the line is.
//
//   spidev_position [/dev/spidev0.0] [reads]
//
// Wiring: SCLK -> CLK_IN (PA3), MISO <- DATA_OUT (PA4), grounds together;
// MOSI and chip select stay unconnected. Mode 1 at 100 kHz. Controllers that
// cannot shift least significant bit first (many cannot) are read MSB first
// and the library reverses the byte.
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "grayscale_reader.h"

namespace {

struct Spi {
    int fd = -1;
    uint32_t clock_hz = 100000;
};

uint8_t transfer(void *ctx) {
    auto *spi = static_cast<Spi *>(ctx);
    uint8_t tx = 0;
    uint8_t rx = 0;
    spi_ioc_transfer t{};
    t.tx_buf = reinterpret_cast<uintptr_t>(&tx);
    t.rx_buf = reinterpret_cast<uintptr_t>(&rx);
    t.len = 1;
    t.speed_hz = spi->clock_hz;
    t.bits_per_word = 8;
    if (ioctl(spi->fd, SPI_IOC_MESSAGE(1), &t) < 0) {
        std::perror("spidev transfer");
        std::exit(1);
    }
    return rx;
}

void wait_us(void *, uint32_t us) {
    timespec t{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *device = argc > 1 ? argv[1] : "/dev/spidev0.0";
    const long reads = argc > 2 ? std::strtol(argv[2], nullptr, 10) : -1;
    Spi spi;
    spi.fd = open(device, O_RDWR);
    if (spi.fd < 0) {
        std::fprintf(stderr, "%s: %s\n", device, std::strerror(errno));
        return 1;
    }
    uint8_t mode = SPI_MODE_1;
    if (ioctl(spi.fd, SPI_IOC_WR_MODE, &mode) < 0 || ioctl(spi.fd, SPI_IOC_WR_MAX_SPEED_HZ, &spi.clock_hz) < 0) {
        std::fprintf(stderr, "%s: cannot set mode 1 at 100 kHz: %s\n", device, std::strerror(errno));
        return 1;
    }
    uint8_t lsb_first = 1;
    const bool msb_only = ioctl(spi.fd, SPI_IOC_WR_LSB_FIRST, &lsb_first) < 0;
    const gs_spi sensor = {transfer, wait_us, &spi, msb_only ? 1 : 0, 0};
    gs_tracker tracker;
    gs_tracker_init(&tracker, GS_DARK_LINE);
    for (long i = 0; reads < 0 || i < reads; ++i) {
        uint8_t byte = 0;
        if (gs_spi_read_checked(&sensor, &byte, 4) != GS_OK) {
            std::puts("sensor byte unstable");
            continue;
        }
        const gs_line line = gs_track(&tracker, byte);
        const char *what = line.state == GS_NO_LINE    ? "no line, last seen at"
                           : line.state == GS_ALL_LINE ? "all line at"
                                                       : "line at";
        std::printf("0x%02X %s %d width %d\n", byte, what, line.position, line.width);
        wait_us(nullptr, 10000);
    }
    close(spi.fd);
    return 0;
}
