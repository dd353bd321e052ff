#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// One row of the effect name tables.
struct EffectNameRow {
    zo::vekit::String name;
    int32_t type;
    zo::vekit::String code; // two letters
};

// One row of the slicer row-mode table: the row mode's index and the slice
// play modes of slicer rows 0, 1 and 2.
struct SlicerRowMode {
    zo::vekit::String name;
    int32_t index;
    int32_t rowModes[3];
};

constexpr int kEffectListCount = 11;
constexpr int kEffectCatalogueCount = 18;
constexpr int kSlicerRowModeCount = 3;

// The effects the effect views offer, in their order; usage statistics name
// an effect by its row here.
const EffectNameRow* effectList();
// Every effect type with its long name.
const EffectNameRow* effectCatalogue();
const SlicerRowMode* slicerRowModes();

// The usage-statistics name of a type: its effect-list row's name; "ZFilter"
// for 25; the empty string for any other type.
zo::vekit::String effectNameForType(int32_t type);
// The slicer row mode by name, or null.
const SlicerRowMode* findSlicerRowMode(const zo::vekit::String& name);

} // namespace zo::kesk
