#include <gtest/gtest.h>

#include "vekit/base/RefPtr.h"

using zo::vekit::makeRef;
using zo::vekit::RefPtr;

namespace {

// Counts its own references and says when the last one let it go.
class Counted {
public:
    explicit Counted(bool& deleted)
        : m_deleted(deleted)
    {
    }
    virtual ~Counted() { m_deleted = true; }
    void retain() { ++m_references; }
    void release()
    {
        if (--m_references == 0) {
            delete this;
        }
    }
    int references() const { return m_references; }

private:
    bool& m_deleted;
    int m_references = 1;
};

class Derived : public Counted {
public:
    using Counted::Counted;
};

} // namespace

TEST(RefPtr, ADerivedReferenceConvertsWithoutLosingACount)
{
    bool deleted = false;
    RefPtr<Derived> derived = makeRef<Derived>(deleted);
    EXPECT_EQ(derived->references(), 1);
    RefPtr<Counted> copied = derived;
    EXPECT_EQ(derived->references(), 2);
    RefPtr<Counted> moved = std::move(derived);
    EXPECT_FALSE(derived);
    EXPECT_EQ(moved->references(), 2);
    copied = nullptr;
    EXPECT_FALSE(deleted);
    moved.reset(nullptr);
    EXPECT_TRUE(deleted);
}

TEST(RefPtr, ADetachedReferenceIsTheCallersToRelease)
{
    bool deleted = false;
    RefPtr<Counted> held = makeRef<Counted>(deleted);
    RefPtr<Counted> handedOut = held;
    Counted* raw = handedOut.detach();
    EXPECT_FALSE(handedOut);
    held = RefPtr<Counted>();
    EXPECT_FALSE(deleted); // the detached reference still holds it
    EXPECT_EQ(raw->references(), 1);
    RefPtr<Counted>::adopt(raw); // and goes with the temporary
    EXPECT_TRUE(deleted);
}
