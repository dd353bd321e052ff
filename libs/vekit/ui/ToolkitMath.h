#pragma once

namespace zo::vekit {

// The smallest power of two not below n, counting up from 1; 1 for n of 1
// or less. Storage sizes of textures and text bitmaps.
inline int nextPowerOfTwoSize(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30)) {
        p *= 2;
    }
    return p;
}

} // namespace zo::vekit
