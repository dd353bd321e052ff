/*
 * Draws a few lines of text on a box at the top left of the view. setText only splits and stores
 * the lines; draw gets the font when first needed and adds labels until there is one per line.
 * Labels are kept for later frames, so there can be more labels than lines.
 */
#include "app/shell/application/DebugLabelView.h"

#include "vekit/base/Logger.h"
#include "vekit/ui/FontRenderer.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

namespace {

// 100 / 20 gives 5 lines; setText drops the rest.
constexpr size_t kMaxLines = static_cast<size_t>(DebugLabelView::kHeight / DebugLabelView::kLineHeight);

} // namespace

DebugLabelView::DebugLabelView() = default;

DebugLabelView::~DebugLabelView() = default;

void DebugLabelView::setText(const std::string& text)
{
    m_lines.clear();
    size_t start = 0;
    // The "<=" keeps the empty line after a final line end: "a\n" gives "a" and "".
    while (m_lines.size() < kMaxLines && start <= text.size()) {
        const size_t end = text.find('\n', start);
        m_lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

void DebugLabelView::draw(const zo::vekit::UIRect& bounds)
{
    if (!m_shown) {
        return;
    }
    // y grows upwards here: in bounds 600 high the box spans 500 to 600.
    const float top = bounds.size.height - kTop;
    zo::vekit::g_glRenderer.fillRect(
        zo::vekit::UIPoint(kLeft, top - kHeight), kWidth, kHeight, 0.2f, 0.2f, 0.2f, 0.8f, 0, 0, 0, 0, 0);
    if (!m_font) {
        try {
            zo::vekit::UIResourceItem item;
            item.font = zo::vekit::String("Helvetica");
            item.fontSize = 14.0f;
            m_font = zo::vekit::g_fontRenderer.getFont(item, nullptr);
        } catch (const std::exception& error) {
            // A debugging aid: without its font it goes away.
            zo::logger::Logger::instance().logf("debug label without text: %s\n", error.what());
            // Hiding the overlay also stops the font from being requested again on every frame.
            m_shown = false;
            return;
        }
    }
    while (m_labels.size() < m_lines.size()) {
        auto label = std::make_unique<zo::vekit::UILabel>();
        label->setFont(m_font);
        label->setColor(zo::vekit::UIColor(1.0f, 1.0f, 1.0f, 1.0f));
        m_labels.push_back(std::move(label));
    }
    // The lines as one block, centred vertically in the box.
    const float blockTop = top - (kHeight - kLineHeight * static_cast<float>(m_lines.size())) / 2;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        zo::vekit::UILabel& label = *m_labels[i];
        // With two lines the block starts (100 - 40) / 2 = 30 below the top, so their origins lie
        // 50 and 70 below it.
        label.setOriginAndSize(zo::vekit::UIPoint(kLeft, blockTop - kLineHeight * static_cast<float>(i + 1)),
            zo::vekit::Size<float>(kWidth, kLineHeight));
        label.setText(m_lines[i]);
        label.draw(bounds);
    }
}

} // namespace zo::kesk
