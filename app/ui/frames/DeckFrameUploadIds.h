#pragma once

namespace zo::kesk::deck_frame {

// Widget ids of the upload panel that both deck screens show.
inline constexpr int kIdEndUpload = 511;
inline constexpr int kIdCancelUpload = 513;
inline constexpr int kIdUploadProfile = 514;

} // namespace zo::kesk::deck_frame
