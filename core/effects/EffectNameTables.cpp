/*
 * Holds the fixed effect and slicer names in one constant object and answers lookups on it by type
 * or by name. The accessors and both searches go through tables(), so they read the same rows.
 * Pointers handed out point into that object, stay valid while the program runs and must not be
 * freed.
 */
#include "core/effects/EffectNameTables.h"

namespace zo::kesk {

namespace {

struct Tables {
    // The row count is fixed in the header: an extra row fails to compile, while a missing one
    // leaves a blank row with type 0.
    EffectNameRow list[kEffectListCount] = {
        { "Delay", 22, "DL" },
        { "Reverb", 14, "RV" },
        { "Gater", 5, "GT" },
        { "Flanger", 23, "FL" },
        { "Razidoriru", 21, "ST" },
        { "Digital LoFi", 8, "BC" },
        { "Reverse", 29, "RG" },
        { "Zurodez", 26, "IV" },
        { "Transpose", 28, "TS" },
        { "LP Filter", 1, "LP" },
        { "HP Filter", 2, "HP" },
    };
    // A name alone does not identify a type: Delay is 7 here but 22 in the list above, and Flanger
    // is 6 here but 23 there.
    EffectNameRow catalogue[kEffectCatalogueCount] = {
        { "Low Pass Filter", 1, "LP" },
        { "High Pass Filter", 2, "HP" },
        { "Band Pass Filter", 3, "BP" },
        { "Notch Filter", 4, "NT" },
        { "Gate", 5, "GT" },
        { "Stutter Loop", 10, "SL" },
        { "Stutter Stepped", 11, "SS" },
        { "Stutter Gate", 13, "SG" },
        { "Bitcrusher", 8, "BC" },
        { "Flanger", 6, "FL" },
        { "Glitchy Repeater", 9, "GR" },
        { "Delay", 7, "DL" },
        { "Reverb", 14, "RV" },
        { "Pan", 15, "PN" },
        { "Compressor", 16, "CM" },
        { "Pump", 17, "PM" },
        { "EQ", 18, "EQ" },
        { "Ring Modulator", 19, "RM" },
    };
    SlicerRowMode rowModes[kSlicerRowModeCount] = {
        { "Loop", 0, { 1, 2, 5 } },
        { "Turntable", 1, { 7, 16, 9 } },
        { "Pitch", 2, { 14, 1, 13 } },
    };
};

const Tables& tables()
{
    // Being local, it is built on first use, so even a static initialiser in another source file
    // can call in early.
    static const Tables instance;
    return instance;
}

// Built during start-up, before any reader runs.
[[maybe_unused]] const Tables& g_tablesAtStart = tables();

} // namespace

const EffectNameRow* effectList()
{
    return tables().list;
}

const EffectNameRow* effectCatalogue()
{
    return tables().catalogue;
}

const SlicerRowMode* slicerRowModes()
{
    return tables().rowModes;
}

zo::vekit::String effectNameForType(int32_t type)
{
    for (const EffectNameRow& row : tables().list) {
        if (row.type == type)
            return row.name;
    }
    if (type == 25)
        return "ZFilter";
    return {};
}

// Compares the whole name and returns the first match.
const SlicerRowMode* findSlicerRowMode(const zo::vekit::String& name)
{
    for (const SlicerRowMode& row : tables().rowModes) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

} // namespace zo::kesk
