#pragma once

#include <cstdint>

#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

// UI messages the session manager posts whose numbers the shared list does
// not name yet (one number space with UIMessageType).
enum SessionUIMessage : uint32_t {
    kUIMsgStartSession = 14, // the native layer answers with SessionMgr::start
    kUIMsgMixUploadDated = 17, // an uploaded recording got its upload date
    kUIMsgMasterVolumeUnavailable = 112, // "fvalue": the route has no master volume
    kUIMsgDefaultBeatQuantize = 118, // "quant" (beats)
    kUIMsgOfferRatePrompt = 131, // a recording was stopped and nothing plays
    kUIMsgFeatureUsed = 134, // "textstring": a deck controller's feature use
    kUIMsgShowNotifications = 136, // "enable"
    kUIMsgLoadBlockState = 137, // "enable"
    kUIMsgDefaultLoopSize = 144, // "beats"
    kUIMsgDefaultZoom = 145, // "beats"
    kUIMsgTempoDetectionRange = 146, // "ivalue"
    kUIMsgFreezeOnLoad = 147, // "enable"
    kUIMsgSlicerQuantized = 148, // "enable"
    kUIMsgHardwareState = 153, // "setbyhw", "enable", "textstring"
    kUIMsgLarkinNotice = 161, // once per installation
    kUIMsgVesperNotice = 162, // once per installation
    kUIMsgTrackTooLarge = 167, // "deckid": the track does not fit into the free storage
    kUIMsgStorageLow = 168, // recording with at most 499 MiB free
    kUIMsgStorageFull = 169, // too little free storage to record
    kUIMsgFreeStorage = 170, // "ivalue": MiB free
    kUIMsgLibraryReady = 172,
    kUIMsgVersionText = 174, // "textstring"
    kUIMsgContentSyncLinked = 176, // "dropboxislinked"
    kUIMsgCloudSyncAvailable = 177, // "enable"
    kUIMsgStorageNotice = 178, // "textstring", "enable"
    kUIMsgDrawerReminder = 188,
    kUIMsgTempoRangeOption = 200, // "ivalue": 1-based option
    kUIMsgTapTempoReset = 210,
    kUIMsgHardwareControls = 217, // "enable": no controller connected
    kUIMsgLibraryHasGenres = 220, // "enable"
    kUIMsgSharpCrossfader = 222, // "enable"
    kUIMsgControllerMapping = 223, // "enable"
    kUIMsgSessionStarted = 233,
    kUIMsgNewEffectUsed = 242, // "fxtype"
    kUIMsgMixcloudSignedIn = 248, // "enable", "error"
    kUIMsgMixcloudUser = 249, // "textstring", "nummixes", "numfollowers"
    kUIMsgSettingsRead = 251,
    kUIMsgRecordMixMetadata = 254, // "enable"
    kUIMsgMixcloudToken = 255, // "mixcloudaccesstoken": never logged
    kUIMsgMixUploadEnded = 258,
};

} // namespace zo::kesk
