#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace zo::kesk {

// A main-thread step's share of a frame: work goes on an item (a track) at a
// time until the step's time is spent. The clock is read every few items,
// since a read costs more than many an item. A budget made without a clock
// never runs out: the step that must end the work (a save, a quit).
class StepBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    StepBudget() = default;
    // The clock is borrowed for the budget's life.
    StepBudget(const Clock& clock, std::chrono::microseconds length)
        : m_clock(&clock)
        , m_end(clock() + length)
    {
    }

    // Counts one item done; whether the step's time is now spent.
    bool spend()
    {
        if (m_clock != nullptr && !m_spent && ++m_items % kItemsBetweenLooks == 0) {
            m_spent = (*m_clock)() >= m_end;
        }
        return m_spent;
    }
    bool isSpent() const { return m_spent; }

private:
    static constexpr std::size_t kItemsBetweenLooks = 32;

    const Clock* m_clock = nullptr;
    std::chrono::steady_clock::time_point m_end;
    std::size_t m_items = 0;
    bool m_spent = false;
};

} // namespace zo::kesk
