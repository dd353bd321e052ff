#pragma once

#include <cstdint>

#include "vekit/ui/TexelFill.h"

namespace zo::vekit {

// One vertex of the textured programs: texture coordinate, opacity and a
// clip-space position; 20 bytes, read by attributes 1 (s, t), 3 (alpha) and
// 0 (x, y).
struct GLQuadVertex {
    float s = 0;
    float t = 0;
    float alpha = 0;
    float x = 0;
    float y = 0;
};
static_assert(sizeof(GLQuadVertex) == 20, "GLQuadVertex is the 20-byte vertex layout of the quad programs");

// One textured quad. Corners run bottom-left, bottom-right, top-left,
// top-right (a triangle strip); corner 0 samples (0, maxT) and corner 2
// (0, 0), so the first row of texture memory shows at the top.
struct GLQuad {
    float alpha = 0; // opacity 0..1; a quad with alpha <= 0 is not drawn
    float blur = 0; // 0 none; > 0 horizontal pass with this texel step; < 0 vertical pass with -blur
    uint32_t texture = 0; // GL texture name
    float texCoords[8] = {}; // s, t of corners 0..3
    float tint[4] = {}; // r, g, b, a; a > 0 selects the tinted program
    bool hasTexCoords = false; // false: (0,1), (1,1), (0,0), (1,0)
    float corners[8] = {}; // clip-space x, y of corners 0..3
    TexelFill fill; // what the texture's texels are known to hold
};

enum GLProgramKind : int32_t {
    kGLProgramNone = 0, // toolkit buffers unbound, for code with programs of its own
    kGLProgramColor = 1,
    kGLProgramTexture = 2,
    kGLProgramTintedTexture = 3,
    kGLProgramBlur7 = 4,
    kGLProgramBlur15 = 5,
};

} // namespace zo::vekit
