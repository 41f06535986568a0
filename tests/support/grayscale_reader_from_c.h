/* A function compiled as C over the reader's header. */
#ifndef GRAYSCALE_READER_FROM_C_H
#define GRAYSCALE_READER_FROM_C_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
/* The line position of `byte` (dark line), -1 when it shows no single line. */
int position_seen_from_c(uint8_t byte);
#ifdef __cplusplus
}
#endif
#endif
