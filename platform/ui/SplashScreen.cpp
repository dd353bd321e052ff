#include "platform/ui/SplashScreen.h"

#include <algorithm>

#include "vekit/base/Logger.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIImage.h"

namespace zo::platform::ui {

namespace {

constexpr float kWidePhoneWidth = 568.0f;

} // namespace

const char* SplashScreen::imageName(float screenWidthPoints, bool isPad)
{
    return !isPad && screenWidthPoints >= kWidePhoneWidth ? kWideImage : kImage;
}

SplashScreen::SplashScreen() = default;

SplashScreen::~SplashScreen() = default;

bool SplashScreen::show(const char* imageName)
{
    // Decoded at its own size and kept out of the texture cache: the picture
    // is shown once, before the first frame, and padding it to powers of two
    // would triple what start-up has to fill and upload.
    auto texture = zo::vekit::g_textureCache.loadPicture(zo::vekit::String(imageName));
    auto image = std::make_unique<zo::vekit::UIImage>();
    image->setTexture(texture, true);
    if (!texture) {
        zo::logger::Logger::instance().logf("no launch picture %s\n", imageName);
        return false;
    }
    m_image = std::move(image);
    return true;
}

void SplashScreen::hide()
{
    m_image.reset();
}

zo::vekit::UIRect SplashScreen::fit(const zo::vekit::Size<float>& picture, const zo::vekit::UIRect& bounds)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return zo::vekit::UIRect(bounds.origin, zo::vekit::Size<float>(0, 0));
    }
    const float scale = std::min(bounds.size.width / picture.width, bounds.size.height / picture.height);
    const zo::vekit::Size<float> size(picture.width * scale, picture.height * scale);
    return zo::vekit::UIRect(bounds.origin.x + (bounds.size.width - size.width) / 2,
        bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
}

void SplashScreen::draw(const zo::vekit::UIRect& bounds)
{
    if (!m_image) {
        return;
    }
    const zo::vekit::UIRect area = fit(m_image->getImageSize(), bounds);
    m_image->setOriginAndSize(area.origin, area.size);
    m_image->draw(bounds);
}

} // namespace zo::platform::ui
