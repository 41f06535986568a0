// Tests that call firmware functions natively (Board::fn) or start the
// firmware somewhere other than its reset vector (Board::power_on_running)
// need the host build. Where $VBOARD_RUN_IMAGE puts a suite on the image,
// they are skipped and say why; everything else in the suite runs there.
#pragma once

#include <gtest/gtest.h>

#define SKIP_UNLESS_HOST_BUILD(board)                                                              \
    if ((board).emulated())                                                                        \
    GTEST_SKIP() << "calls firmware functions directly, which only the host build can; the image " \
                    "runs from its reset vector"
