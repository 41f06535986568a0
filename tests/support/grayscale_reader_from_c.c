/* The reader's header used from C, as a C controller's code would use it. */
#include "grayscale_reader.h"
#include "grayscale_reader_from_c.h"

int position_seen_from_c(uint8_t byte) {
    gs_tracker tracker;
    gs_tracker_init(&tracker, GS_DARK_LINE);
    gs_line line = gs_track(&tracker, byte);
    return line.state == GS_LINE ? line.position : -1;
}
