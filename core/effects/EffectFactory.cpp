/*
 * Turns a numeric effect type into a new effect object. createEffectOfType first rejects numbers
 * outside the range and those isEffectlessType names, then a switch picks the class. Some types
 * share a class and differ only in the mode they are built with. Nothing is kept between calls.
 */
#include "core/effects/EffectFactory.h"

#include <new>

#include "core/effects/EfxBase.h"
#include "core/effects/EfxBitCrusher.h"
#include "core/effects/EfxBouncy.h"
#include "core/effects/EfxCompressor.h"
#include "core/effects/EfxDualFilter.h"
#include "core/effects/EfxEQ.h"
#include "core/effects/EfxFixedDelay.h"
#include "core/effects/EfxFlangerLFO.h"
#include "core/effects/EfxGate.h"
#include "core/effects/EfxLimiter.h"
#include "core/effects/EfxPan.h"
#include "core/effects/EfxPump.h"
#include "core/effects/EfxRepeater.h"
#include "core/effects/EfxReverb.h"
#include "core/effects/EfxReverseGrain.h"
#include "core/effects/EfxRingMod.h"
#include "core/effects/EfxStereoFilter.h"
#include "core/effects/EfxTransStretch.h"
#include "core/effects/EfxZFilter.h"
#include "core/effects/EfxZurOdez.h"

namespace zo::kesk {

namespace {

// Serves the four types that share EfxBouncy: 10 sets no mode, 11 is synced, 13 is gated, and 21
// is synced with stepped lengths and wet/dry. The modes are set before the caller sees the object,
// and a failed allocation passes through as null.
EfxBase* createBouncy(bool synced, bool steppedLengths, bool wetDry, bool gate)
{
    EfxBouncy* effect = new (std::nothrow) EfxBouncy();
    if (effect)
        effect->SetModes(synced, steppedLengths, wetDry, gate);
    return effect;
}

} // namespace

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
    // This check runs before the switch, so a new type above 29 also needs kLastEffectType raised,
    // and giving one of the effectless types a class means taking it out of isEffectlessType; a
    // new case alone would not be reached.
    if (type < kFirstEffectType || type > kLastEffectType || isEffectlessType(type))
        return nullptr;
    // An effect whose buffers cannot be allocated is not created.
    switch (type) {
    case 1:
        // The nothrow form answers null when there is no memory for the object, so callers must
        // check the result even for a valid type.
        return new (std::nothrow) EfxStereoFilter(EfxStereoFilter::kLowPass);
    case 2:
        return new (std::nothrow) EfxStereoFilter(EfxStereoFilter::kHighPass);
    case 5:
        return new (std::nothrow) EfxGate();
    case 8:
        return new (std::nothrow) EfxBitCrusher();
    case 9:
        return new (std::nothrow) EfxRepeater();
    case 10:
        return createBouncy(false, false, false, false);
    case 11:
        return createBouncy(true, false, false, false);
    case 13:
        return createBouncy(false, false, false, true);
    case 14:
        return new (std::nothrow) EfxReverb();
    case 15:
        return new (std::nothrow) EfxPan();
    case 16:
        return new (std::nothrow) EfxCompressor();
    case 17:
        return new (std::nothrow) EfxPump();
    case 18:
        return new (std::nothrow) EfxEQ();
    case 19:
        return new (std::nothrow) EfxRingMod();
    case 20:
        return new (std::nothrow) EfxDualFilter();
    case 21:
        return createBouncy(true, true, true, false);
    case 22:
        return new (std::nothrow) EfxFixedDelay();
    case 23:
        return new (std::nothrow) EfxFlangerLFO();
    case 24:
        return new (std::nothrow) EfxLimiter();
    case 25:
        return new (std::nothrow) EfxZFilter();
    case 26:
        return new (std::nothrow) EfxZurOdez();
    case 28:
        return new (std::nothrow) EfxTransStretch();
    case 29:
        return new (std::nothrow) EfxReverseGrain();
    // Types 1 to 29 are each either handled above or effectless, so this is reached only if a
    // later type is added to the range without a case.
    default:
        return nullptr;
    }
}

} // namespace zo::kesk
