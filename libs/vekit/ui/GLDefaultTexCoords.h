#pragma once

namespace zo::vekit {

// The texture coordinates of a whole texture, corners as in GLQuad: (0,1),
// (1,1), (0,0), (1,0).
inline constexpr float kDefaultTexCoords[8] = { 0, 1, 1, 1, 0, 0, 1, 0 };

} // namespace zo::vekit
