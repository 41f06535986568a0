// The platform layer: the DriverLib and CMSIS-Core subset the firmware calls.
#pragma once

#include "cmsis_core.h"
#include "device.h"
#include "dl_adc12.h"
#include "dl_common.h"
#include "dl_dma.h"
#include "dl_flashctl.h"
#include "dl_gpio.h"
#include "dl_interrupt.h"
#include "dl_sysctl.h"
#include "dl_timer.h"
