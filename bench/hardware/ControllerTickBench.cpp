// One tick of each controller adapter with LEDs: the refresh from the
// published controller state, the LED values and the LED report, written to
// a link that keeps nothing. The budget is 50 us per tick (1 % of the 5 ms
// slice of the session's input thread).

#include <benchmark/benchmark.h>

#include "core/hardware/AccessoryLink.h"
#include "core/hardware/BellacInOut.h"
#include "core/hardware/OrrinInOut.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "core/hardware/TamsinInOut.h"
#include "core/session/ControlState.h"

namespace {

class NullLink : public ZO::PADO2::AccessoryLink {
public:
    void writeBytes(const uint8_t*, uint32_t) override { }
    const std::string& firmwareRevision() const override { return m_revision; }

private:
    std::string m_revision = "1.0.8";
};

// A state that changes every tick, so that LED reports go out.
void publishMovingState(ControlBridge& bridge, int& frame)
{
    bridge.setStateListener([&frame](ControlState& state) {
        state.setPlaying(0, (frame / 4) % 2 == 0);
        state.setDeckLevel(0, static_cast<float>(frame % 20) - 10.0f);
        state.setDeckLevel(1, static_cast<float>(frame % 13) - 6.0f);
        state.setBeatBlink(0, (frame % 8) < 4 ? 1.0f : 0.0f);
    });
}

// Ticks one adapter over the given accessory with a state that changes
// every tick; the commands it sends are drained.
template <typename Accessory, typename Adapter> void tickAdapter(benchmark::State& state)
{
    ControlBridge bridge;
    int frame = 0;
    publishMovingState(bridge, frame);
    Accessory accessory;
    NullLink link;
    accessory.setSession(&link);
    Adapter adapter(&accessory, bridge);
    Command drained;
    for (auto _ : state) {
        ++frame;
        adapter.onUITick();
        while (bridge.popCommand(drained)) { }
    }
    accessory.setSession(nullptr);
}

} // namespace

static void BM_TwoDeckTick(benchmark::State& state)
{
    tickAdapter<ZO::PADO2::Turnova::TactraOrrin::Accessory, OrrinInOut>(state);
}
BENCHMARK(BM_TwoDeckTick);

static void BM_MixerTick(benchmark::State& state)
{
    tickAdapter<ZO::PADO2::Turnova::TactraTamsin::Accessory, TamsinInOut>(state);
}
BENCHMARK(BM_MixerTick);

static void BM_FourDeckTick(benchmark::State& state)
{
    tickAdapter<ZO::PADO2::Turnova::TactraBellac::Accessory, BellacInOut>(state);
}
BENCHMARK(BM_FourDeckTick);
