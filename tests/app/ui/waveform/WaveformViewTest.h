/*
 * Gives waveform view tests a plot stream with a settable length and a fixture that installs the
 * global state such views read. The stream hands out its own fake source. SetUp points the main
 * bundle at the source tree's resources and both directory maps at a scratch folder, and TearDown
 * takes them away again, so tests do not affect one another.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "FakeWaveformSource.h"
#include "core/audio/plot/PlotStream.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"

namespace waveform_test {

// A plot stream over a fake source, of a given length at 44100 Hz.
class FakePlotStream : public zo::kesk::PlotStream {
public:
    explicit FakePlotStream(int64_t samples, int64_t rate = 44100)
        : m_samples(samples)
        , m_rate(rate)
    {
        m_sampleCount = samples;
    }
    // A rate of 0 stands for a stream without one: it reports 1.0 here and a duration of 0, which
    // avoids a division by zero.
    double getSampleRate() const override { return m_rate == 0 ? 1.0 : static_cast<double>(m_rate); }
    zo::kesk::IWaveformDataSource* getDataSource() override { return &source; }
    // The unit is 100 ns: 441000 samples at 44100 Hz give 100000000, or 10 s. Multiplying first
    // keeps the fraction that an early integer division would drop.
    int64_t getDuration() const override { return m_rate == 0 ? 0 : m_samples * 10000000 / m_rate; }
    int64_t getLength() const override { return m_samples; }
    // Changes the reported length and duration, while m_sampleCount keeps the constructor's value.
    void setSamples(int64_t samples) { m_samples = samples; }
    // New stripe data, as a stripe's append counts it.
    void countNewData() { countUpdate(); }

    FakeWaveformSource source;

private:
    int64_t m_samples;
    int64_t m_rate;
};

// A headless GL test with the application's resources, on a device class
// (a tablet of size class 1 unless a test installs another).
class WaveformViewTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_device = std::make_unique<testing_support::DeviceClassSetting>(true, 1);
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::string resources = std::string(source != nullptr ? source : ".") + "/resources";
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources), zo::vekit::String("test")));
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(m_home.path()));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
    }
    void TearDown() override
    {
        // The globals are cleared before the base tears down and the scratch folder member is
        // destroyed.
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::g_textureCache.setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        m_device.reset();
        GLTest::TearDown();
    }
    void useDevice(bool tablet, int sizeClass)
    {
        // The old setting must be gone before the new one is made. Assigning directly would
        // construct the new one first and destroy the old one after it.
        m_device.reset();
        m_device = std::make_unique<testing_support::DeviceClassSetting>(tablet, sizeClass);
    }

    testing_support::ScratchFolder m_home;
    std::unique_ptr<testing_support::DeviceClassSetting> m_device;
};

} // namespace waveform_test
