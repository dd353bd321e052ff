#pragma once

#include <concepts>
#include <memory>

#include "vekit/base/SimplePtrArray.h"

namespace zo::vekit {

// Appends a new element to an owning array, which takes it over; the answer
// borrows it, for filling it in place. Should the append fail, the element
// goes with the unique pointer instead of leaking.
template <typename T, typename U>
requires std::convertible_to<U*, T*> U* addOwned(SimplePtrArray<T*>& array, std::unique_ptr<U> element)
{
    U* borrowed = element.get();
    array.add(borrowed);
    (void)element.release();
    return borrowed;
}

} // namespace zo::vekit
