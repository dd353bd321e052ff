/*
 * Holds one dirty-flagged matrix per quad, starting with one entry so matrixEntry(0) works before
 * any resize call.
 */
#include "vekit/ui/UIItemModelMatrixCache.h"

namespace zo::vekit {

UIItemModelMatrixCache::UIItemModelMatrixCache()
    : m_matrices(1)
{
}

void UIItemModelMatrixCache::invalidate()
{
    for (Entry& entry : m_matrices) {
        entry.dirty = true;
    }
}

void UIItemModelMatrixCache::resize(std::size_t n)
{
    m_matrices.assign(n, Entry());
}

} // namespace zo::vekit
