/*
 * Compares two id lists by sorting each, dropping repeats into copies and walking both copies once
 * in step. Both public functions share this walk and differ only in the ordering they pass, which
 * also decides when two ids are equal.
 */
#include "core/session/IdSetDifference.h"

#include <algorithm>
#include <tuple>

namespace zo::kesk {

namespace {

template <typename T, typename Less>
void diffSorted(std::vector<T>& a, std::vector<T>& b, std::vector<T>& onlyInA, std::vector<T>& onlyInB, Less less)
{
    auto unique = [&less](std::vector<T>& in) {
        std::sort(in.begin(), in.end(), less);
        std::vector<T> out;
        // In sorted input a value that is not greater than the last one kept must be its repeat.
        for (const T& value : in)
            if (out.empty() || less(out.back(), value))
                out.push_back(value);
        return out;
    };
    const std::vector<T> left = unique(a);
    const std::vector<T> right = unique(b);
    size_t i = 0;
    size_t j = 0;
    // With a = 3, 1, 3 and b = 2, 3 the walk puts 1 in onlyInA, 2 in onlyInB and drops the shared
    // 3.
    while (i < left.size() && j < right.size()) {
        if (less(left[i], right[j])) {
            onlyInA.push_back(left[i++]);
        } else if (less(right[j], left[i])) {
            onlyInB.push_back(right[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    // At most one side still has ids here, all greater than those compared.
    onlyInA.insert(onlyInA.end(), left.begin() + static_cast<std::ptrdiff_t>(i), left.end());
    onlyInB.insert(onlyInB.end(), right.begin() + static_cast<std::ptrdiff_t>(j), right.end());
}

} // namespace

void diffSortedIdSets(
    std::vector<uint32_t>& a, std::vector<uint32_t>& b, std::vector<uint32_t>& onlyInA, std::vector<uint32_t>& onlyInB)
{
    diffSorted(a, b, onlyInA, onlyInB, [](uint32_t x, uint32_t y) { return x < y; });
}

void diffAssetIdSets(std::vector<AssetResID>& a, std::vector<AssetResID>& b, std::vector<AssetResID>& onlyInA,
    std::vector<AssetResID>& onlyInB)
{
    diffSorted(a, b, onlyInA, onlyInB, [](const AssetResID& x, const AssetResID& y) {
        return std::tie(x.restype, x.resid) < std::tie(y.restype, y.resid);
    });
}

} // namespace zo::kesk
