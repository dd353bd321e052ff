/*
 * Turns a message box kind into button labels, and the index of the pressed button into a result.
 * Both lookups read the same table row, so the index a presenter returns for the labels it was
 * given also selects the right result.
 */
#include "zolibs/gp/MessageBox.h"

#include <atomic>
#include <cstdio>

#include "zolibs/gp/Init_GP.h"
#include "zolibs/gp/MessageBoxPresenter.h"

namespace ZO::GP {

namespace {

struct KindTable {
    const char* labels[3];
    int results[3];
    int count;
};

// Rows are indexed by MessageBox::Kind, and labels and results run in parallel: kind 3, button 1
// is YES and gives kResultYes. Unused places are zero, which equals kResultOk, so count must be
// checked before reading results.
constexpr KindTable kKinds[] = {
    { { "OK" }, { MessageBox::kResultOk }, 1 },
    { { "CANCEL", "OK" }, { MessageBox::kResultCancel, MessageBox::kResultOk }, 2 },
    { { "NO", "YES" }, { MessageBox::kResultNo, MessageBox::kResultYes }, 2 },
    { { "CANCEL", "YES", "NO" }, { MessageBox::kResultCancel, MessageBox::kResultYes, MessageBox::kResultNo }, 3 },
    { { "CANCEL", "RETRY" }, { MessageBox::kResultCancel, MessageBox::kResultRetry }, 2 },
    { { "ABORT", "RETRY", "IGNORE" }, { MessageBox::kResultAbort, MessageBox::kResultRetry, MessageBox::kResultIgnore },
        3 },
};

const KindTable& kindTable(int kind)
{
    return (kind >= 0 && kind <= 5) ? kKinds[kind] : kKinds[0];
}

std::atomic<MessageBoxPresenter*> g_presenter { nullptr };

} // namespace

std::vector<std::string> MessageBox::buttons(int kind)
{
    const KindTable& table = kindTable(kind);
    return std::vector<std::string>(table.labels, table.labels + table.count);
}

int MessageBox::resultFor(int kind, int index)
{
    const KindTable& table = kindTable(kind);
    return (index >= 0 && index < table.count) ? table.results[index] : kResultNone;
}

MessageBoxPresenter* MessageBox::setPresenter(MessageBoxPresenter* presenter)
{
    return g_presenter.exchange(presenter);
}

int MessageBox::show(std::string_view message, int kind, const char* title)
{
    const std::string titleText = title != nullptr ? std::string(title) : std::string(getApplicationName());
    const std::string messageText(message);
    // Stays 0 without a presenter, so kind 2 then answers kResultNo and kind 0 kResultOk.
    int pressed = 0;
    // Loaded once, so the pointer tested is the one called even if setPresenter swaps it
    // meanwhile.
    if (MessageBoxPresenter* presenter = g_presenter.load()) {
        pressed = presenter->present(titleText, messageText, buttons(kind));
    } else {
        std::fprintf(stderr, "%s\n%s\n", titleText.c_str(), messageText.c_str());
        std::fflush(stderr);
    }
    return resultFor(kind, pressed);
}

} // namespace ZO::GP
