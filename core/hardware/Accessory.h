#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/hardware/FrameDecoder.h"
#include "core/hardware/LEDs.h"
#include "core/hardware/PotiData.h"

namespace ZO::PADO2 {

class AccessoryLink;
namespace Interfaces {
class LEDDisplay;
}
class ControllerCallback;

// One connected device: the state of its controls, its link to the session
// that carries its bytes and the listener (the model adapter) that hears its
// control events. The models override onReport, onStart and onTick.
//
// Threads: start, stop, onData, onTick and the listener's events run on the
// session's input thread; setListener and setSession on the main thread
// while no session runs.
class Accessory : public Interfaces::LEDs {
public:
    // Report types on the wire.
    static constexpr uint8_t kReportInput = 0x01;
    static constexpr uint8_t kCommandStart = 0x01;
    static constexpr uint8_t kReportCalibrationFirst = 0xD0;
    static constexpr uint8_t kNoRequest = 0xFF;

    // How many controls of each kind a model has.
    struct ControlCounts {
        size_t leds = 0;
        size_t buttons = 0;
        size_t analogs = 0;
        size_t encoders = 0;
        size_t jogs = 0;
    };

    // A property carried by one bit of a model's status byte.
    struct StatusBit {
        uint32_t code;
        int bit;
    };

    Accessory() = default;
    explicit Accessory(const ControlCounts& counts);
    virtual ~Accessory() = default;
    Accessory(const Accessory&) = delete;
    Accessory& operator=(const Accessory&) = delete;

    void setListener(ControllerCallback* listener) { m_listener = listener; }
    void clearListener() { m_listener = nullptr; }
    ControllerCallback* listener() const { return m_listener; }
    void setSession(AccessoryLink* session) { m_session = session; }
    AccessoryLink* session() const { return m_session; }

    // Once the streams are open: reset, the start sequence, then the
    // listener hears that the device is there and has focus.
    void start();
    // When the streams close: the listener hears the reverse, then reset.
    void stop();

    // "LED1" and "LED0": the stored brightness values 0..100; models add
    // their status bits.
    virtual bool getProperty(uint32_t code, int& out) const;
    // "LED1" and "LED0" only, clamped to 100; a change is sent at once when
    // a session runs and the start-up is over.
    bool setProperty(uint32_t code, int value);

    // The four-deck controller's display; none elsewhere.
    virtual Interfaces::LEDDisplay* getLEDDisplay() { return nullptr; }

    // Devices without LEDs send nothing.
    void sendLEDs(bool) override { }

    // One read of the input stream; see FrameDecoder::feed for the answer.
    virtual bool onData(const uint8_t* bytes, size_t length);
    // Damaged frames in a row of the input stream so far.
    virtual const FrameDamage& inputDamage() const { return m_decoder.damage(); }
    // One frame; false for an unknown type or a wrong length.
    virtual bool onReport(uint8_t type, const uint8_t* payload, size_t length);
    virtual void onTick() { }
    // False for a model whose onTick does nothing: its session then sleeps
    // until the device or the host has something for it.
    virtual bool needsTicks() const { return true; }

    // Nothing for an empty buffer or without a session.
    void writeBytes(const uint8_t* bytes, size_t length);
    // The 6-byte command frame of type.
    void sendSimpleCommand(uint8_t type);
    // Remembers the request and asks for calibration block n.
    void requestCalibrationBlock(uint8_t n);
    // The third number of the firmware revision ("%d.%d.%d"); false without
    // a session, a revision or three numbers.
    bool readFirmwarePatch(int& out) const;

protected:
    virtual void onStart() { }
    // Back to the state of a fresh connection.
    virtual void resetState();

    // Input report fields; each raises the listener's events for what changed.
    // Button N: bit N mod 8 of bytes[N / 8].
    void readButtons(const uint8_t* bytes);
    // Encoder N: the low nibble of bytes[N / 2] for even N, the high one for odd.
    void readEncoders(const uint8_t* bytes);
    // One 32-bit word per jog: bits 0-9 the platter position, 10-31 a time stamp.
    void readJogs(const uint8_t* bytes, bool fastClock);
    // One 16-bit word per analog.
    void readAnalogs(const uint8_t* bytes);
    // Where the two decks' controllers keep each field of their input report.
    struct DeckReportLayout {
        size_t clockAt; // bit 7: the jog clock flag
        size_t buttonAt;
        size_t encoderAt;
        size_t analogAt;
        size_t statusAt; // the byte the status bits come from
    };
    // Jogs, buttons, encoders, analogs, then the status bits that changed.
    void readDeckReport(const uint8_t* payload, const DeckReportLayout& layout, uint8_t& statusByte,
        const StatusBit* bits, size_t bitCount);
    // Announces each of the given status bits that changed.
    void announceStatus(uint8_t before, uint8_t after, const StatusBit* bits, size_t count);

    std::vector<bool> m_buttons;
    std::vector<int32_t> m_encoders;
    std::vector<PotiData> m_analogs;
    std::vector<int32_t> m_jogs;

    ControllerCallback* m_listener = nullptr;
    AccessoryLink* m_session = nullptr;
    uint8_t m_lastCalibrationRequest = kNoRequest;
    bool m_startingUp = false;
    FrameDecoder m_decoder;
    uint32_t m_brightnessHigh = 100; // "LED1"
    uint32_t m_brightnessLow = 0; // "LED0"
};

} // namespace ZO::PADO2
