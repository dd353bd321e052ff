/*
 * Checks routeResourceType for types -3 to 40 against a hand-written rule: 1, 9 and 10 give Local,
 * 11 and 22 give SoundCloud, and the rest, INT32_MIN included, give None.
 */
#include "core/library_manager/AssetRouting.h"

#include <gtest/gtest.h>

namespace zo::kesk {
namespace {

TEST(AssetRouting, EachResourceTypeGoesToItsStoreOrNowhere)
{
    for (int32_t type = -3; type <= 40; ++type) {
        AssetStore expected = AssetStore::None;
        if (type == 1 || type == 9 || type == 10)
            expected = AssetStore::Local;
        else if (type == 11 || type == 22)
            expected = AssetStore::SoundCloud;
        EXPECT_EQ(routeResourceType(type), expected) << "type " << type;
    }
    EXPECT_EQ(routeResourceType(INT32_MIN), AssetStore::None);
}

} // namespace
} // namespace zo::kesk
