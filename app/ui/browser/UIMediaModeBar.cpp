#include "UIMediaModeBar.h"

#include <memory>

#include "BrowserViewTypes.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Device.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIMediaModeBarRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIMediaModeBar> registrar("uimediamodebar");
    return true;
}();

namespace {

// Column geometry in points: the centre of the first button sits left inset
// right of the bar's left edge and top inset below its top edge.
struct ColumnMetrics {
    float leftInset;
    float rowStep;
    float topInset;
};

// The device class never changes while the program runs; asking each time
// keeps tests free to switch it.
ColumnMetrics columnMetrics()
{
    return zo::vekit::Device::instance().isPad() ? ColumnMetrics { 28.0f, 48.0f, 22.0f }
                                                 : ColumnMetrics { 24.0f, 40.0f, 22.0f };
}

} // namespace

UIMediaModeBar::UIMediaModeBar()
{
    const std::size_t before = childCount();
    {
        Resource layout("MediaModeBar.xml");
        layout.instantiate(this);
    }
    // Top-level buttons are the modes, in layout order; anything else is decoration.
    for (std::size_t i = before; i < childCount(); ++i) {
        if (auto* button = dynamic_cast<zo::vekit::UIButton*>(childAt(i))) {
            auto* record = zo::vekit::addOwned(m_buttons, std::make_unique<UIModeBarButton>());
            record->button = button;
        }
    }
    // Playlists get their button only once the browser offers them.
    if (UIModeBarButton* playlists = firstWithId(kModePlaylists)) {
        playlists->button->setHidden(true);
    }
}

void UIMediaModeBar::layoutContents()
{
    const ColumnMetrics metrics = columnMetrics();
    const zo::vekit::UIPoint origin = getOrigin();
    zo::vekit::UIPoint point(origin.x + metrics.leftInset, origin.y + getHeight() - metrics.topInset);
    for (std::size_t i = 0; i < m_buttons.count(); ++i) {
        zo::vekit::UIButton* button = m_buttons[i]->button;
        if (button->isHidden()) {
            continue;
        }
        button->setCenter(point);
        point.y -= metrics.rowStep; // y grows upwards
    }
}

void UIMediaModeBar::setMode(int mode)
{
    for (std::size_t i = 0; i < m_buttons.count(); ++i) {
        zo::vekit::UIButton* button = m_buttons[i]->button;
        button->setActive(button->getId() == mode);
    }
}

int UIMediaModeBar::mode() const
{
    const UIModeBarButton* active = firstActive();
    return active != nullptr ? active->button->getId() : 0;
}

void UIMediaModeBar::setButtonShown(int mode, bool shown)
{
    if (UIModeBarButton* record = firstWithId(mode)) {
        record->button->setHidden(!shown);
    }
    layoutContents();
}

void UIMediaModeBar::setActiveModeRow(int rowId)
{
    if (UIModeBarButton* active = firstActive()) {
        active->rememberedRow = rowId;
    }
}

int UIMediaModeBar::modeRow(int mode) const
{
    const UIModeBarButton* record = firstWithId(mode);
    return record != nullptr ? record->rememberedRow : -1;
}

void UIMediaModeBar::setActiveModeScroll(float scrollRow)
{
    if (UIModeBarButton* active = firstActive()) {
        active->rememberedScroll = scrollRow;
    }
}

float UIMediaModeBar::modeScroll(int mode) const
{
    const UIModeBarButton* record = firstWithId(mode);
    return record != nullptr ? record->rememberedScroll : 0.0f;
}

UIModeBarButton* UIMediaModeBar::firstWithId(int mode) const
{
    for (std::size_t i = 0; i < m_buttons.count(); ++i) {
        if (m_buttons[i]->button->getId() == mode) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

UIModeBarButton* UIMediaModeBar::firstActive() const
{
    for (std::size_t i = 0; i < m_buttons.count(); ++i) {
        if (m_buttons[i]->button->isActive()) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

} // namespace zo::kesk
