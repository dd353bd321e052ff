/*
 * Maps a character to its segment mask through one case-sensitive switch, with no state.
 */
#include "core/hardware/LEDDisplay.h"

namespace ZO::PADO2::Interfaces {

uint8_t LEDDisplay::segmentCodeOf(char c)
{
    // Characters that share a mask look the same on the display, such as '5', 'S' and 's'. Case
    // matters where the two forms differ: 'C' gives 240 but 'c' 194, and 'l' shares the mask of
    // '1' while 'L' has its own.
    switch (c) {
    case '(':
    case 'C':
    case '[':
        return 240;
    case ')':
    case ']':
        return 156;
    case ',':
    case '.':
        // The point alone. Every other mask here is even, so a caller can OR this bit into a
        // character's mask without disturbing its shape.
        return 1;
    case '-':
        return 2;
    case '0':
    case 'D':
    case 'O':
        return 252;
    case '1':
    case 'I':
    case 'l':
        return 12;
    case '2':
        return 218;
    case '3':
        return 158;
    case '4':
    case 'Y':
    case 'y':
        return 46;
    case '5':
    case 'S':
    case 's':
        return 182;
    case '6':
    case 'G':
        return 246;
    case '7':
        return 28;
    case '8':
    case 'B':
        return 254;
    case '9':
    case 'g':
        return 190;
    case 'A':
        return 126;
    case 'E':
        return 242;
    case 'F':
    case 'f':
        return 114;
    case 'H':
        return 110;
    case 'J':
        return 140;
    case 'L':
        return 224;
    case 'N':
        return 124;
    case 'P':
    case 'p':
        return 122;
    case 'U':
        return 236;
    case '_':
        return 128;
    case 'a':
        return 222;
    case 'b':
        return 230;
    case 'c':
        return 194;
    case 'd':
        return 206;
    case 'e':
        return 250;
    case 'h':
        return 102;
    case 'i':
        return 4;
    case 'j':
        return 132;
    case 'n':
        return 70;
    case 'o':
        return 198;
    case 'q':
        return 62;
    case 'u':
        return 196;
    case '|':
        return 96;
    default:
        // Blank also covers a space and letters without a case, such as 'K'.
        return 0;
    }
}

} // namespace ZO::PADO2::Interfaces
