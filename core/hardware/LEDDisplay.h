#pragma once

#include <cstdint>

namespace ZO::PADO2::Interfaces {

// A seven-segment display made of LEDs; bit 0 of a segment mask is the
// decimal point.
class LEDDisplay {
public:
    virtual ~LEDDisplay() = default;
    virtual int getDigitCount() const = 0;
    // False for a digit out of range; else whether any segment changed.
    virtual bool setDigitSegments(int digit, uint8_t mask) = 0;
    // The value's last decimal digit, with or without the point.
    virtual bool setDigit(int digit, int value, bool point) = 0;

    // The segment mask of a character; 0 (blank) for one the display cannot show.
    static uint8_t segmentCodeOf(char c);
};

} // namespace ZO::PADO2::Interfaces
