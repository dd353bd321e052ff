#include <gtest/gtest.h>

#include "core/hardware/Mapping.h"
#include "core/hardware/OutputAdapter.h"

namespace {

// A model with one bound button (play/pause of deck 0) and one bound analog
// (the crossfader); the other controls keep their no-op handlers.
class TestMapping : public Mapping<TestMapping> {
public:
    TestMapping(OutputAdapter& output, ControlBridge& bridge)
        : Mapping(output, 3, 2, 1, bridge)
    {
        bindButton(1, [this](bool pressed) {
            if (pressed && !buttonState(0)) // button 0 is the shift modifier
                ZO::PADO2::playPause(m_sender, 0);
        });
        bindAnalog(0, [this](float x) { ZO::PADO2::setCrossfader(m_sender, x); });
    }
};

} // namespace

TEST(MappingTest, HandlersRunWithTheStoredModifierStateAndPushCommands)
{
    ControlBridge bridge;
    OutputAdapter output;
    TestMapping mapping(output, bridge);
    EXPECT_TRUE(mapping.onButton(1, true));
    EXPECT_TRUE(mapping.onButton(0, true));
    EXPECT_TRUE(mapping.onButton(1, true)); // shifted: nothing
    EXPECT_TRUE(mapping.onAnalog(0, 1.0f));
    EXPECT_TRUE(mapping.onAnalog(1, 0.3f)); // unbound
    EXPECT_TRUE(mapping.onEncoder(0, 2));
    EXPECT_TRUE(mapping.onButton(7, true)); // not a control of the model
    EXPECT_TRUE(mapping.buttonState(0));
    EXPECT_FLOAT_EQ(mapping.analogValue(1), 0.3f);

    Command command;
    ASSERT_TRUE(bridge.popCommand(command));
    EXPECT_EQ(command.getType(), kCmdPlayPause);
    ASSERT_TRUE(bridge.popCommand(command));
    EXPECT_EQ(command.getType(), kCmdSetCrossfader);
    EXPECT_FALSE(bridge.popCommand(command));

    bridge.setStateListener([](ControlState& state) { state.setCueMix(0.25f); });
    mapping.refreshControlState();
    EXPECT_FLOAT_EQ(mapping.controlState().getCueMix(), 0.25f);
}
