// The automatic player's mix points: the stored hot cues 0 and 7 when the
// track has both, else the bar energies of its transient file.

#include "core/library/files/AssetAnalysisFile.h"
#include "core/session/TransientFileReader.h"
#include "core/session_manager/automatic/CruiseMixPoints.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {
constexpr int kMixInCue = 0;
constexpr int kMixOutCue = 7;
} // namespace

void CruiseModePlayer::computeMixPoints(CruiseDeck& deck)
{
    // A track that is not found reads as one without tempo, length or cues.
    AssetProperties track(true);
    if (m_library)
        m_library->getTrack(deck.assetIndex, track);
    const float bpm = track.getBPM();
    const int32_t duration = track.getDurationSeconds();
    const int64_t anchorSamples = track.getGridAnchor();

    const int64_t defaultMixIn
        = cruise::snapTicksToGrid(cruise::defaultMixInTicks(duration), anchorSamples, bpm, cruise::kBarQuantum);
    const int64_t defaultMixOut
        = cruise::snapTicksToGrid(cruise::defaultMixOutTicks(duration), anchorSamples, bpm, cruise::kBarQuantum);
    deck.mixIn = defaultMixIn;
    deck.mixOut = defaultMixOut;

    bool mixInFound = false;
    bool mixOutFound = false;
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    track.copyCuePointsTo(cues);
    for (size_t i = 0; i < cues.count(); ++i) {
        const CuePoint& cue = *cues.get(i);
        if (cue.m_hotCueIndex == kMixOutCue) {
            deck.mixOut = cue.m_position;
            mixOutFound = true;
        } else if (cue.m_hotCueIndex == kMixInCue) {
            deck.mixIn = cue.m_position;
            mixInFound = true;
        }
    }
    if (mixInFound && mixOutFound)
        return;

    const float bar = cruise::barSeconds(bpm);
    const auto barCount = static_cast<int32_t>(static_cast<float>(duration) / bar);
    const int64_t anchor = cruise::anchorTicks(anchorSamples);
    const std::vector<float> bars = cruise::barEnergies(readTransients(track.m_persistentID), bar,
        static_cast<double>(anchor) / static_cast<double>(cruise::kTicksPerSecond), barCount);
    const float threshold = cruise::energyThreshold(bars);
    if (!mixInFound) {
        if (const std::optional<int> b = cruise::findMixInBar(bars, threshold)) {
            deck.mixIn = cruise::barStartTicks(anchor, bar, *b);
            mixInFound = true;
        }
    }
    if (!mixOutFound) {
        if (const std::optional<int> b = cruise::findMixOutBar(bars, threshold)) {
            deck.mixOut = cruise::barStartTicks(anchor, bar, *b);
            mixOutFound = true;
        }
    }
    // Every load computes the points, but only the running player marks
    // them on the track: the hot cues are the user's, and the command snaps
    // a cue to the beat. A point taken from a stored cue is sent again at
    // its stored place.
    if (!m_enabled)
        return;
    if (mixInFound)
        sendHotCue(deck, kMixInCue, deck.mixIn);
    if (mixOutFound)
        sendHotCue(deck, kMixOutCue, deck.mixOut);
}

int64_t CruiseModePlayer::snapToBeatGrid(uint32_t assetIndex, int64_t time, int64_t quantum)
{
    AssetProperties track(true);
    if (m_library)
        m_library->getTrack(static_cast<int32_t>(assetIndex), track);
    return cruise::snapTicksToGrid(time, track.getGridAnchor(), track.getBPM(), quantum);
}

void CruiseModePlayer::sendHotCue(const CruiseDeck& deck, int index, int64_t time)
{
    Command cue(kCmdSetHotCueAt, deck.deckId);
    cue.setParam(CommandKey::kPad, index);
    cue.setParam(CommandKey::kTrackTime, time);
    m_commands.handleCommand(cue);
}

std::vector<daz::dsp::Transient> CruiseModePlayer::readTransients(uint64_t persistentId) const
{
    std::vector<daz::dsp::Transient> transients;
    if (!m_folders)
        return transients;
    const String name = String::format("%08lX%08lX", static_cast<unsigned long>(persistentId >> 32),
        static_cast<unsigned long>(persistentId & 0xFFFFFFFFu));
    const String path = zo::vekit::joinPath(m_folders->getProfilesPath(), assetTransientsFileName(name));
    if (!zo::vekit::fileExists(path))
        return transients;
    try {
        transients = daz::dsp::loadTransients(path.toStdString());
    } catch (const daz::dsp::error::ArchiveError&) {
        zo::logger::Logger::instance().logf("Automatic player: a transient file cannot be read; no bar energies\n");
        return {};
    }
    daz::dsp::sortTransients(transients);
    return transients;
}

} // namespace zo::kesk
