// The slicer switch: every deck's slicer follows it, and the chop-grid
// what's-new flag is told again.

#include "core/session_manager/SessionMgr.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

void SessionMgr::setSlicerEnabled(bool on)
{
    m_slicerEnabled = on;
    for (DeckController* deck : m_decks)
        applySlicerSettings(deck->getPlayer());
    if (m_settings)
        m_settings->setInt("ChopGrid Enabled", on ? 1 : 0);
    Command command(kCmdSetSlicerEnabled);
    command.setParam(CommandKey::kEnable, on);
    m_deckSettings.masterTick = getMasterTick();
    for (DeckController* deck : m_decks) {
        Command reply;
        deck->handleCommand(command, m_deckSettings, reply);
    }
    m_notices->postChopGridFeatureFlag();
}

} // namespace zo::kesk
