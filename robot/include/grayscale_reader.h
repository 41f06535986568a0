/* The robot's side of the grayscale sensor board: reading its byte and
 * turning it into a line position.
 *
 * The board is a serial slave in SPI mode 1 without chip select: the host
 * drives the clock (idle low) into CLK_IN, the board puts the next bit on
 * DATA_OUT after each rising edge, the host samples it at the falling edge;
 * bit 0 (channel 0) first, 8 bits a byte. A clock pause of more than 1 ms
 * brings the board back to bit 0: that pause is the only frame delimiter.
 *
 * Bit k of the byte is 1 while channel k sees the light surface of the
 * calibration and 0 over the dark one. The byte is not latched per frame:
 * when the board publishes a new byte in the middle of a frame, the frame
 * carries bits of both. gs_read_checked() reads until two frames agree.
 *
 * Plain C interface (C++17 implementation), no heap, no dependencies. */
#ifndef GRAYSCALE_READER_H
#define GRAYSCALE_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The fastest clock the board serves reliably: the image on the chip serves
 * every edge of 100 000 random reads at 105 kHz (at 110 kHz a few go wrong,
 * the port's input synchroniser taking its three cycles). */
#define GS_MAX_CLOCK_HZ 105000u
/* The board restarts a frame after 1 ms without a clock edge; a pause must be
 * longer than that. */
#define GS_MIN_PAUSE_US 1001u
#define GS_DEFAULT_PAUSE_US 2000u

/* Line positions: channel k is at k * GS_POSITION_STEP, 0 .. 7000. */
#define GS_POSITION_STEP 1000
#define GS_POSITION_MAX (7 * GS_POSITION_STEP)

typedef enum {
    GS_OK = 0,
    GS_ERR_CLOCK = 1,    /* clock rate 0 or above GS_MAX_CLOCK_HZ */
    GS_ERR_PAUSE = 2,    /* pause not above the board's 1 ms frame time-out */
    GS_ERR_CALLBACK = 3, /* a required callback is missing */
    GS_UNSTABLE = 4      /* no two successive frames agreed: the byte kept changing */
} gs_status;

/* Bit-banged reader: the three things the controller does. ctx is passed
 * back unchanged. */
typedef struct {
    void (*set_clock)(void *ctx, int high); /* drive CLK_IN high (1) or low (0) */
    int (*read_data)(void *ctx);            /* DATA_OUT now: 0 or 1 */
    void (*wait_us)(void *ctx, uint32_t us);
    void *ctx;
    uint32_t clock_hz; /* up to GS_MAX_CLOCK_HZ; the real rate is at most this */
    uint32_t pause_us; /* idle clock before each byte; 0 takes GS_DEFAULT_PAUSE_US */
} gs_pins;

/* Hardware SPI reader: the controller's SPI master in mode 1 (CPOL 0,
 * CPHA 1) clocks one byte; wait_us makes the pause. */
typedef struct {
    uint8_t (*transfer)(void *ctx); /* clocks 8 bits, returns what DATA_OUT carried */
    void (*wait_us)(void *ctx, uint32_t us);
    void *ctx;
    int msb_first;     /* 1 when the controller shifts MSB first only: the byte is reversed */
    uint32_t pause_us; /* as for gs_pins */
} gs_spi;

/* Checks a configuration: GS_OK, GS_ERR_CLOCK, GS_ERR_PAUSE or GS_ERR_CALLBACK. */
gs_status gs_check_pins(const gs_pins *pins);
gs_status gs_check_spi(const gs_spi *spi);

/* Pauses, then clocks one frame. The clock is left low. */
gs_status gs_read_byte(const gs_pins *pins, uint8_t *byte);
gs_status gs_spi_read_byte(const gs_spi *spi, uint8_t *byte);

/* Reads frames until two successive ones agree (at most `tries` frames,
 * at least 2): a byte that changed mid-read never comes out. On
 * GS_UNSTABLE *byte holds the last frame. */
gs_status gs_read_checked(const gs_pins *pins, uint8_t *byte, int tries);
gs_status gs_spi_read_checked(const gs_spi *spi, uint8_t *byte, int tries);

/* The bit order of one byte reversed (bit 0 <-> bit 7). */
uint8_t gs_reverse_bits(uint8_t byte);

/* ---- What the byte says about the line. */

typedef enum {
    GS_DARK_LINE = 0, /* a dark line on a light floor: the line's channels read 0 */
    GS_LIGHT_LINE = 1 /* a light line on a dark floor: the line's channels read 1 */
} gs_polarity;

typedef enum {
    GS_LINE = 0,    /* some channels, not all, see the line */
    GS_NO_LINE = 1, /* no channel sees it: the line is lost */
    GS_ALL_LINE = 2 /* every channel sees it: a junction, a stop bar, or the robot is lifted */
} gs_line_state;

typedef enum {
    GS_SIDE_NONE = 0, /* the line was never seen */
    GS_SIDE_LOW = 1,  /* last seen towards channel 0 (position below the centre) */
    GS_SIDE_HIGH = 2  /* last seen towards channel 7 */
} gs_side;

typedef struct {
    gs_line_state state;
    uint8_t line_mask; /* bit k: channel k sees the line */
    int width;         /* channels that see the line */
    /* 0 .. GS_POSITION_MAX: the centre of the covered channels. When the line
     * is lost: 0 or GS_POSITION_MAX on the side it was last seen, the centre
     * (GS_POSITION_MAX / 2) if never seen. */
    int position;
    gs_side last_side; /* where the line was when it was last seen */
} gs_line;

/* Which channels see the line. */
uint8_t gs_line_mask(uint8_t byte, gs_polarity polarity);

/* Remembers where the line was last seen, across bytes. */
typedef struct {
    gs_polarity polarity;
    int last_position; /* -1: never seen */
} gs_tracker;

void gs_tracker_init(gs_tracker *tracker, gs_polarity polarity);
/* The line as this byte shows it, with the tracker's memory for a lost line. */
gs_line gs_track(gs_tracker *tracker, uint8_t byte);

#ifdef __cplusplus
}
#endif

#endif
