#include <gtest/gtest.h>

#include "core/audio/plot/PlotStreamRef.h"

namespace zo::kesk {
namespace {

// A stream that says when the last reference let it go.
class WatchedStream : public PlotStream {
public:
    explicit WatchedStream(bool& deleted)
        : m_deleted(deleted)
    {
    }
    ~WatchedStream() override { m_deleted = true; }

private:
    bool& m_deleted;
};

TEST(PlotStreamRefTest, AnAdoptedStreamGoesWithItsLastReference)
{
    bool deleted = false;
    // As the streamer hands a stream out: one reference, the caller's.
    auto* stream = new WatchedStream(deleted);
    {
        const PlotStreamRef adopted = PlotStreamRef::adopt(stream);
        PlotStreamRef copy = adopted;
        PlotStreamRef moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), stream);
        moved.reset(nullptr);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(PlotStreamRefTest, HoldingAStreamKeepsItBeyondItsOwner)
{
    bool deleted = false;
    auto* stream = new WatchedStream(deleted); // the owner's reference
    PlotStreamRef view(stream);
    PlotStreamRef other;
    other = view;
    stream->release(); // the owner lets go
    EXPECT_FALSE(deleted);
    view.reset(nullptr);
    EXPECT_FALSE(deleted);
    other = PlotStreamRef();
    EXPECT_TRUE(deleted);
}

TEST(PlotStreamRefTest, ResettingToTheHeldStreamKeepsIt)
{
    bool deleted = false;
    PlotStreamRef ref = PlotStreamRef::adopt(new WatchedStream(deleted));
    ref.reset(ref.get());
    EXPECT_FALSE(deleted);
    PlotStreamRef& same = ref;
    ref = same;
    EXPECT_FALSE(deleted);
    ref.reset(nullptr);
    EXPECT_TRUE(deleted);
}

} // namespace
} // namespace zo::kesk
