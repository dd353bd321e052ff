#pragma once

#include <cstddef>
#include <vector>

namespace zo::vekit {

// Cached transforms of an item's quads. Every geometry change marks them
// dirty; the texture draw recomputes an entry only while it is dirty.
class UIItemModelMatrixCache {
public:
    struct Entry {
        bool dirty = true;
        // Laid out as GLCornerCache describes.
        float matrix[16] = {};
    };

    UIItemModelMatrixCache();
    virtual ~UIItemModelMatrixCache() = default;

    // Marks every entry dirty.
    void invalidate();
    // Replaces the list with n dirty entries (one per quad the item draws).
    void resize(std::size_t n);

    std::size_t matrixCount() const { return m_matrices.size(); }
    Entry& matrixEntry(std::size_t index) { return m_matrices[index]; }
    const Entry& matrixEntry(std::size_t index) const { return m_matrices[index]; }

private:
    std::vector<Entry> m_matrices;
};

} // namespace zo::vekit
