#include "UIMediaTableRowInfo.h"

namespace zo::kesk {

void UIMediaTableRowInfo::releaseCoverArt()
{
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<uint8_t>().swap(coverArt.pixels);
    coverArt.side = 0;
    coverArtRequested = 0;
}

} // namespace zo::kesk
