#include "empty.h"

#include "BSP/adc.h"
#include "BSP/delay.h"
#include "BSP/flash.h"
#include "Driver/No_Mcu_Vexa_Grayscale_Sensor.h"
#include "Driver/key.h"
#include "Driver/led.h"
#include "driverlib.h"
#include "ti_msp_dl_config.h"

extern "C" {

alignas(8) unsigned short white[SENSOR_CHANNELS];
alignas(8) unsigned short black[SENSOR_CHANNELS];
unsigned short Anolog[SENSOR_CHANNELS];
No_MCU_Sensor sensor;
unsigned char Digtal;
DigitalRegister reg;
volatile int8_t index = -1;

}  // extern "C"

namespace {

constexpr uint8_t QUALITY_CHECK_CYCLES = 20u;
constexpr uint32_t QUALITY_CHECK_STEP_MS = 100u;
constexpr uint32_t STARTUP_SETTLE_MS = 100u;
constexpr int8_t FRAME_BITS = 8;

bool sensorRunsIn(int calibration_state) {
    return calibration_state == KEY_IDLE || calibration_state == KEY_LOCKED_ERROR || calibration_state == KEY_LONG_HELD;
}

void startAcquisition() {
    DL_DMA_setSrcAddr(DMA, DMA_CH0_CHAN_ID, DL_ADC12_getMemResultAddress(ADC0, DL_ADC12_MEM_IDX_0));
    DL_DMA_setDestAddr(DMA, DMA_CH0_CHAN_ID, hw_bus_address(&ADC_VALUE[0]));
    DL_DMA_enableChannel(DMA, DMA_CH0_CHAN_ID);
    DL_ADC12_startConversion(ADC0);
}

void updateErrorLed() {
    if (state.value == KEY_CAPTURE_ERROR) {
        LED_ERR_Blink_Update();
        return;
    }
    const bool err_state = long_err_flag != 0u || record_damaged != 0u || DL_GPIO_readPins(GPIOA, PIN_ERR_IN) != 0u;
    if (err_state) {
        LED_on(LED_ERR);
    } else {
        LED_off(LED_ERR);
    }
}

void loopPass() {
    if (sensorRunsIn(state.value)) {
        No_Mcu_Vexa_Sensor_Task_Without_tick(&sensor);
        Get_Anolog_Value(&sensor, Anolog);
        Digtal = Get_Digtal_For_User(&sensor);
    } else {
        Digtal = 0u;
    }
    Key_Process();
    LED_setByDigital(Digtal);
    UpdateRegister(&reg, Digtal);
    LED_KEY_Blink_Update();
    updateErrorLed();
}

// Clock branch: restart the frame time-out first, so the 1 ms counts from the
// edge, then put bit `index` of the byte as it is now on DATA_OUT.
//
// A time-out still pending here fell due before the restart, so before or
// while this edge was being served: it ends the pause that this edge ends, and
// this edge is bit 0. Served after this handler, it would restart the frame
// behind the edge and bit 0 would go out twice. It is taken here instead, at
// the timer and at the interrupt controller. After the restart the next
// time-out is 1 ms away, far beyond the end of this branch, so none can fall
// due between the check and the acknowledgement.
void shiftOutNextBit() {
    DL_Timer_setTimerCount(TIMG0, 0);
    const bool timed_out = DL_Timer_getPendingInterrupt(TIMG0) == DL_TIMER_IIDX_LOAD;
    // Bit `index` of the byte is bit `index + 1` of the byte shifted up by one,
    // whose bit 0 is the 0 sent while `index` is still -1: no test for -1.
    const auto next = static_cast<uint32_t>((timed_out ? int8_t{0} : index) + 1);
    const bool high = (((static_cast<uint32_t>(reg.Digital) << 1u) >> next) & 1u) != 0u;
    if (high) {
        DL_GPIO_setPins(GPIOA, PIN_DATA_OUT);
    } else {
        DL_GPIO_clearPins(GPIOA, PIN_DATA_OUT);
    }
    index = next >= FRAME_BITS ? int8_t{0} : static_cast<int8_t>(next);
    if (timed_out) {
        NVIC_ClearPendingIRQ(TIMG0_INT_IRQn);
    }
}

}  // namespace

extern "C" {

void UpdateRegister(DigitalRegister *target, unsigned char new_value) {
    if (target->Digital != new_value) {
        target->Digital = new_value;
    }
}

// Serves every pending pin before it returns. The group's own flag is read
// off first: on a chip that latches it until then, a handler that left it set
// would be entered again without end. And on such a chip that latch is the
// only thing that brings the handler back: a pin left pending in the port
// would wait for the next edge, and with the clock (PA3) always reported
// before the key (PA22), a key edge beside a clock edge would wait as long as
// the host keeps clocking. The port reports its lowest pending pin first, so
// the clock, the edge whose latency bounds the host's clock rate, is still
// served first.
void GROUP1_IRQHandler(void) {
    (void)DL_Interrupt_getPendingGroup(DL_INTERRUPT_GROUP_1);
    DL_GPIO_IIDX pending;
    while ((pending = DL_GPIO_getPendingInterrupt(GPIOA)) != DL_GPIO_IIDX_NO_INT) {
        if (pending == DL_GPIO_IIDX_DIO3) {
            shiftOutNextBit();
        } else if (pending == DL_GPIO_IIDX_DIO22) {
            Key_HandleEdge();
        }
    }
}

// With a fixture holding PA22 and PA11 high, flash LED_7 for 20 cycles of
// 100 ms while the other LEDs stay lit; in every case give both pins back.
void QualityCheck(void) {
    configure_QualityCheck_GPIO();
    Tick_delay(QUALITY_CHECK_STEP_MS);
    const bool fixture = DL_GPIO_readPins(GPIOA, PIN_LED_ERR) != 0u && DL_GPIO_readPins(GPIOA, PIN_KEY) != 0u;
    if (fixture) {
        for (uint8_t cycle = 0; cycle < QUALITY_CHECK_CYCLES; ++cycle) {
            LED_on(LED_ERR);  // only the latch: PA11 is an input during the check
            LED_on(LED_KEY);
            Digtal = (Digtal == 0xFFu) ? 0x7Fu : 0xFFu;
            LED_setByDigital(Digtal);
            Tick_delay(QUALITY_CHECK_STEP_MS);
        }
    }
    restore_QualityCheck_GPIO();
}

int main(void) {
    SYSCFG_DL_init();
    Tick_delay(STARTUP_SETTLE_MS);
    QualityCheck();
    LED_init();
    startAcquisition();
    NVIC_EnableIRQ(GPIOA_INT_IRQn);
    DL_Timer_startCounter(TIMG0);
    NVIC_EnableIRQ(TIMG0_INT_IRQn);
    readWhiteFromFlash();
    readBlackFromFlash();
    Key_CheckLoadedRecord();
    No_MCU_Vexa_Sensor_Init(&sensor, white, black);
    Tick_delay(STARTUP_SETTLE_MS);
    state.value = KEY_IDLE;
    for (;;) {
        loopPass();
    }
}

}  // extern "C"
