/*
 * Keeps the three modulation name tables as function-local statics, built on first use and handed
 * out as a pointer to row 0. The pointer carries no length, so the caller bounds its loop with the
 * matching count constant. A row's index is not its value: row 1 of the sources holds 2.
 */
#include "core/audio/sampler/ModulationNames.h"

namespace zo::kesk {

const ModulationName* ModulationNames::Sources()
{
    static const ModulationName table[kSourceCount] = { { "None", 0 }, { "Modwheel", 2 }, { "LFO1", 3 }, { "LFO2", 4 },
        { "LFO3", 5 }, { "Pitchbend", 6 }, { "AmpEnv", 7 }, { "FilterEnv", 8 }, { "Velocity", 9 } };
    return table;
}

const ModulationName* ModulationNames::Destinations()
{
    static const ModulationName table[kDestinationCount]
        = { { "None", 0 }, { "Pitch", 1 }, { "Sample Select", 2 }, { "Filter Cutoff", 3 }, { "LFO1 Rate", 4 },
              { "AmpEnv Attack", 5 }, { "AmpEnv Decay", 6 }, { "AmpEnv Release", 7 }, { "FilterEnv Attack", 8 },
              { "FilterEnv Decay", 9 }, { "FilterEnv Release", 10 }, { "FM Mod Amount", 11 }, { "Play Rate", 12 } };
    return table;
}

const ModulationName* ModulationNames::LfoShapes()
{
    static const ModulationName table[kLfoShapeCount] = { { "None", 0 }, { "Sine", 1 }, { "Square", 3 },
        { "Triangle", 4 }, { "Sawtooth Down", 5 }, { "Sawtooth Up", 6 } };
    return table;
}

} // namespace zo::kesk
