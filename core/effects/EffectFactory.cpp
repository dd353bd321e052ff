#include "core/effects/EffectFactory.h"

#include "core/effects/EfxBase.h"

namespace zo::kesk {

bool isEffectlessType(int32_t type)
{
    switch (type) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 12:
    case 27:
        return true;
    default:
        return false;
    }
}

EfxBase* createEffectOfType(int32_t type)
{
    if (type < kFirstEffectType || type > kLastEffectType || isEffectlessType(type))
        return nullptr;
    // One case per type as the effect classes are built: 1/2 stereo filter
    // (low/high pass), 5 gate, 8 bit crusher, 9 repeater, 10/11/13/21
    // stutters, 14 reverb, 15 pan, 16 compressor, 17 pump, 18 EQ, 19 ring
    // modulator, 20 dual filter, 22 delay, 23 flanger, 24 limiter, 25 Z
    // filter, 26 zurodez, 28 transpose, 29 reverse grain.
    switch (type) {
    default:
        return nullptr;
    }
}

} // namespace zo::kesk
