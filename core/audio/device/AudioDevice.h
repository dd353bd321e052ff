#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zolibs/gp/AudioBlock.h"

namespace ZO::RDV {

class AudioEngine;

// One audio device as the engine sees it: non-interleaved float channel
// buffers (32-byte aligned, sized when the device starts), an input and an
// output block over them, and once per buffer `process`, which hands both
// blocks to the engine. Platform devices supply opening, starting, the
// session and the callbacks; the buffer and channel handling is shared here.
class AudioDevice {
public:
    static constexpr int kMinBufferFrames = 128;
    static constexpr int kMaxBufferFrames = 4096;

    explicit AudioDevice(AudioEngine& engine);
    virtual ~AudioDevice();

    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    virtual std::string getName() const = 0;
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isRunning() const = 0;
    virtual bool getNumOutputChannels(int& channels) const = 0;
    virtual bool getNumInputChannels(int& channels) const = 0;
    // When open and the channel is below the block's channel count: not
    // disabled.
    virtual bool isOutputChannelEnabled(int channel, bool& enabled) const;
    virtual bool isInputChannelEnabled(int channel, bool& enabled) const;
    // False unless open, (running or buffers prepared) and the channel is
    // below the block's channel count. A channel of 512 or more throws
    // std::out_of_range("bitset set argument out of range").
    virtual bool setOutputChannelEnabled(int channel, bool enable);
    virtual bool setInputChannelEnabled(int channel, bool enable);
    // "<name> L"/"<name> R" on two channels, "<name> Out n"/"<name> In n" on
    // more, the bare name on one.
    virtual bool getOutputChannelName(int channel, std::string& name) const;
    virtual bool getInputChannelName(int channel, std::string& name) const;
    virtual bool getSupportedSampleRates(std::vector<int>& rates) const;
    virtual bool getSampleRate(int& rate) const = 0;
    virtual bool setSampleRate(unsigned rate) = 0;
    virtual bool getBufferSize(int& frames) const = 0;
    virtual bool setBufferSize(unsigned& frames) = 0;
    virtual bool getBufferSizeRange(int& minFrames, int& maxFrames) const;
    virtual bool getLatencies(int& input, int& output) const;
    virtual bool getOutputLatency(int& output) const;
    virtual bool isMultiPortRoute() const { return false; }
    // 1 speaker, 2 headphones, 3 USB audio, 0 several outputs; empty when
    // unknown.
    virtual std::optional<int32_t> getOutputPortType() const { return 0; }
    // Audio thread: no allocation, no lock. Hands the blocks to the engine.
    virtual void process(uint64_t inputTime, uint64_t outputTime);
    // Sizes both sides' buffers for the buffer frames and channel counts and
    // sets the blocks up over them, zeroed and cleared. False unless open and
    // not running.
    virtual bool prepareBuffers();

    ZO::AB::AudioBlock& inputBlock() { return m_inputBlock; }
    ZO::AB::AudioBlock& outputBlock() { return m_outputBlock; }
    AudioEngine& engine() const { return m_engine; }

protected:
    // Channel buffers: reallocated only when more channels or frames are
    // asked than are held.
    struct ChannelBuffers {
        struct Free {
            void operator()(float* p) const;
        };
        std::vector<std::unique_ptr<float, Free>> buffers;
        std::vector<float*> pointers;
        uint32_t channels = 0;
        uint32_t frames = 0;
    };

    bool allocateInputBuffers(uint32_t channels, uint32_t frames);
    bool allocateOutputBuffers(uint32_t channels, uint32_t frames);
    void freeInputBuffers();
    void freeOutputBuffers();
    bool setChannelEnabled(ZO::AB::AudioBlock& block, int channel, bool enable);
    // The buffer-size rule of every device: false unless open and stopped;
    // the size already requested is accepted at once; else 128..4096 only.
    bool acceptBufferSize(unsigned frames, unsigned& requested) const;
    bool channelName(int channel, int count, const char* direction, std::string& name) const;

    AudioEngine& m_engine;
    ZO::AB::AudioBlock m_inputBlock;
    ZO::AB::AudioBlock m_outputBlock;
    ChannelBuffers m_inputBuffers;
    ChannelBuffers m_outputBuffers;
    bool m_buffersPrepared = false;

private:
    static bool allocate(ChannelBuffers& buffers, uint32_t channels, uint32_t frames);
    static void setUp(ZO::AB::AudioBlock& block, ChannelBuffers& buffers, uint32_t channels, uint32_t frames);
};

} // namespace ZO::RDV
