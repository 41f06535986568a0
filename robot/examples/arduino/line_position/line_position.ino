// Reads the grayscale sensor board and prints where the line is.
//
// Wiring: board CLK_IN (PA3) <- pin 2, board DATA_OUT (PA4) -> pin 3, and the
// grounds together. Copy grayscale_reader.h and grayscale_reader.cpp from
// robot/include and robot/src into this sketch's folder.
#include <Arduino.h>

#include "grayscale_reader.h"

const int kClockPin = 2;
const int kDataPin = 3;

void set_clock(void *, int high) { digitalWrite(kClockPin, high ? HIGH : LOW); }
int read_data(void *) { return digitalRead(kDataPin) == HIGH ? 1 : 0; }
void wait_us(void *, uint32_t us) { delayMicroseconds(us); }

// 100 kHz, the default 2 ms pause before each byte.
gs_pins sensor = {set_clock, read_data, wait_us, nullptr, 100000, 0};
gs_tracker tracker;

void setup() {
    pinMode(kClockPin, OUTPUT);
    digitalWrite(kClockPin, LOW);
    pinMode(kDataPin, INPUT);
    Serial.begin(115200);
    gs_tracker_init(&tracker, GS_DARK_LINE);
}

void loop() {
    uint8_t byte = 0;
    if (gs_read_checked(&sensor, &byte, 4) != GS_OK) {
        Serial.println("sensor byte unstable");
        return;
    }
    const gs_line line = gs_track(&tracker, byte);
    if (line.state == GS_NO_LINE) {
        Serial.print("no line, last seen at ");
    } else if (line.state == GS_ALL_LINE) {
        Serial.print("all line at ");
    } else {
        Serial.print("line at ");
    }
    Serial.print(line.position);
    Serial.print(" width ");
    Serial.println(line.width);
    delay(10);
}
