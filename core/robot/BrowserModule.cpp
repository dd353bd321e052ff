#include <string>

#include "core/robot/RobotModule.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk::test {

namespace {
// The text type the media browser takes as its search text; it is delivered
// this many frames later, and a newer one replaces a pending one.
constexpr int kSearchTextType = 154;
constexpr int kSearchTextDeferFrames = 30;
} // namespace

void BrowserModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    server.make_keyword()
        .name("Enter Text")
        .doc("Delivers text as if typed into a text field. text: the text; type: the field's text type (154 is "
             "the browser's search, delivered 30 frames later).",
            { "text", "type" })
        .body([context](std::string text, int type) {
            context.onMainThread([&text, type](RobotSession& session) {
                zo::vekit::UIMessage message(kUIMsgTextEntryResult);
                message.set(UIKey::kText, zo::vekit::String(text.c_str()));
                message.set(UIKey::kTextType, type);
                if (type == kSearchTextType)
                    session.postDeferredUIMessage(message, kSearchTextDeferFrames, false);
                else
                    session.postUIMessage(message);
            });
        });
}

} // namespace zo::kesk::test
