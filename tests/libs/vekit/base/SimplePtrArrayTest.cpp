/*
 * Checks that an array of pointers owns what it holds: elements are deleted when they are removed,
 * replaced or cleared, or when the array dies, while taking one out or moving the array passes the
 * ownership on. The destructor of a tracked element pushes its id into a vector shared by the
 * test, so deletions can be compared with a literal list, order included. That vector is declared
 * before the array, because destructors still write to it when the array goes out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vekit/base/AddOwned.h"
#include "vekit/base/SimplePtrArray.h"

using zo::vekit::SimplePtrArray;

namespace {

// Records its own destruction, through a virtual destructor of the base.
struct Base {
    virtual ~Base() = default;
};
struct Tracked : Base {
    Tracked(std::vector<int>& deleted, int id)
        : m_deleted(deleted)
        , m_id(id)
    {
    }
    ~Tracked() override { m_deleted.push_back(m_id); }
    std::vector<int>& m_deleted;
    int m_id;
};

} // namespace

TEST(SimplePtrArray, DeletesElementsOnClearAndDestructionThroughTheBase)
{
    std::vector<int> deleted;
    {
        SimplePtrArray<Base*> array;
        array.add(new Tracked(deleted, 1));
        // A null pointer counts as an element, hence the 3 below, but leaves no id when cleared.
        array.add(nullptr);
        array.add(new Tracked(deleted, 2));
        EXPECT_EQ(array.count(), 3u);
        array.clear();
        EXPECT_EQ(deleted, (std::vector<int> { 1, 2 }));
        EXPECT_EQ(array.count(), 0u);

        // Handed over as a unique pointer; the answer only borrows it.
        Tracked* added = zo::vekit::addOwned(array, std::make_unique<Tracked>(deleted, 3));
        EXPECT_EQ(added->m_id, 3);
        EXPECT_EQ(array.last(), added);
    }
    EXPECT_EQ(deleted, (std::vector<int> { 1, 2, 3 }));
}

TEST(SimplePtrArray, RemoveDeletesTakeHandsBack)
{
    std::vector<int> deleted;
    SimplePtrArray<Tracked*> array;
    for (int id = 0; id < 4; ++id) {
        array.add(new Tracked(deleted, id));
    }
    EXPECT_TRUE(array.removeAt(1));
    EXPECT_EQ(deleted, (std::vector<int> { 1 }));
    // Three elements remain, so index 3 is just past the end.
    EXPECT_FALSE(array.removeAt(3));
    EXPECT_EQ(array.get(3), nullptr);

    Tracked* taken = array.takeAt(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->m_id, 0);
    EXPECT_EQ(array.indexOf(taken), -1);
    delete taken;

    ASSERT_EQ(array.count(), 2u);
    EXPECT_EQ(array[0]->m_id, 2);
    EXPECT_TRUE(array.remove(array[1]));
    // The 0 comes from the explicit delete above, not from the array.
    EXPECT_EQ(deleted, (std::vector<int> { 1, 0, 3 }));

    array.insert(0, new Tracked(deleted, 7));
    EXPECT_TRUE(array.replaceAt(1, new Tracked(deleted, 8)));
    EXPECT_EQ(deleted, (std::vector<int> { 1, 0, 3, 2 }));
    EXPECT_EQ(array.first()->m_id, 7);
    EXPECT_EQ(array.last()->m_id, 8);
}

TEST(SimplePtrArray, MoveHandsOwnershipOver)
{
    std::vector<int> deleted;
    SimplePtrArray<Tracked*> source;
    source.add(new Tracked(deleted, 1));
    SimplePtrArray<Tracked*> target(std::move(source));
    EXPECT_EQ(source.count(), 0u);
    source.clear();
    EXPECT_TRUE(deleted.empty());
    target = SimplePtrArray<Tracked*>();
    EXPECT_EQ(deleted, (std::vector<int> { 1 }));
}
