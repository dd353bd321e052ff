/*
 * Reads an XML layout file into a tree of UIResourceItem records, and later builds items from that
 * tree or applies its placement to items that exist already. The folder map has to be set before
 * load, which finds and checks the file and lets parseList fill m_items level by level.
 * instantiate and applyLayout then walk the same records, so they have nothing to do on an empty
 * list. While a file is parsed, its name and the count of repeated names sit in file-level
 * variables for the log lines.
 */
#include "vekit/ui/UIResource.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tinyxml.h>

#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/ui/ParseColor.h"
#include "vekit/ui/UIAttributeParser.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::vekit {

namespace {

// One map shared by every UIResource, null until setDirectoryMap is called. As a local static it
// is built on first use, whatever the order in which other globals are set up.
std::shared_ptr<FileDirectoryMap>& folderMap()
{
    static std::shared_ptr<FileDirectoryMap> folders;
    return folders;
}

// The attribute's text, or null when it is missing or empty.
const char* text(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value && *value ? value : nullptr;
}

// The first of the names with a non-empty value.
const char* firstText(const TiXmlElement* element, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (const char* value = text(element, name)) {
            return value;
        }
    }
    return nullptr;
}

// The file being parsed, for the log lines of bad values.
const char* g_parsingFile = "";

// Items of the file being parsed that repeat the name of a sibling of another
// type. Layouts repeat a name on purpose for a list of like items (sort
// buttons, cue pads, mode labels), which screens collect by name; an item of
// another type under a sibling's name is a slip, since look-ups by name find
// the first. A file is told once per run, with a count, however many items
// and loads it has.
struct RepeatedNames {
    size_t count = 0;
    std::string first;
};
// load clears this before each parse, parseList counts into it, and reportRepeatedNames reads it
// afterwards.
RepeatedNames g_repeatedNames;

void reportRepeatedNames(const std::string& file)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    // A file without repeats returns before it is marked as reported, so a later load that does
    // find some still gets its line.
    if (g_repeatedNames.count == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // insert answers false for a file already in the set. The lock covers just the set and is
        // gone before the logging starts.
        if (!reported.insert(file).second) {
            return;
        }
    }
    zo::logger::Logger::instance().logf(
        "UIResource: %s: items named like an earlier sibling: %zu (first \"%s\"); look-ups by name find the "
        "first\n",
        file.c_str(), g_repeatedNames.count, g_repeatedNames.first.c_str());
}

// True when characters follow the leading number of raw (blanks and a
// final "%" aside): "12,5" is read as 12, but it was hardly meant so.
bool hasTrailingText(const char* raw)
{
    // std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over
    // first. For " +12.5 %" it reads 12.5, the blank after it is skipped, and the final "%" is
    // accepted.
    const char* begin = raw;
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') {
        ++begin;
    }
    if (*begin == '+') {
        ++begin;
    }
    const char* end = begin + std::strlen(begin);
    float ignored = 0.0f;
    const char* rest = std::from_chars(begin, end, ignored).ptr;
    while (rest < end && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r')) {
        ++rest;
    }
    return rest < end && !(*rest == '%' && rest + 1 == end);
}

// Logs a non-empty attribute value that gave no number, or whose number is
// followed by other text; passes the result on.
template <typename T> std::optional<T> checked(std::optional<T> value, const TiXmlElement* element, const char* name)
{
    // A missing or empty attribute is no mistake: it passes through without a log line.
    const char* raw = text(element, name);
    if (!raw) {
        return value;
    }
    if (!value) {
        zo::logger::Logger::instance().logf(
            "UIResource: %s: attribute \"%s\" is not a number: \"%s\"\n", g_parsingFile, name, raw);
    } else if (hasTrailingText(raw)) {
        zo::logger::Logger::instance().logf(
            "UIResource: %s: attribute \"%s\" is a malformed number: \"%s\", read as %g\n", g_parsingFile, name, raw,
            static_cast<double>(*value));
    }
    return value;
}

void readNumber(const TiXmlElement* element, const char* name, float& out)
{
    // out is written only when a number came back, so a missing or unreadable attribute leaves the
    // caller's default in place.
    if (auto value = checked(UIAttributeParser::number(text(element, name)), element, name)) {
        out = *value;
    }
}

void readWhole(const TiXmlElement* element, const char* name, int32_t& out)
{
    if (auto value = checked(UIAttributeParser::wholeNumber(text(element, name)), element, name)) {
        out = *value;
    }
}

// A size, margin or centre that may be a percentage of the parent.
void readPlacement(const TiXmlElement* element, const char* name, bool wholeNumbers, float& absolute, float& fraction)
{
    // The parser tells through this flag which kind of value it read. One of the two outputs is
    // written and the other keeps its default.
    bool isFraction = false;
    auto value = UIAttributeParser::numberOrFraction(text(element, name), wholeNumbers, isFraction);
    if (checked(value, element, name)) {
        (isFraction ? fraction : absolute) = *value;
    }
}

// True when raw is written as colours are documented: one, three or four
// decimal components from 0 to 255 separated by commas, blanks around them.
bool isDocumentedColor(const char* raw)
{
    int components = 0;
    const char* p = raw;
    for (;;) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (*p == '+') {
            ++p;
        }
        int value = 0;
        const char* digits = p;
        // The loop stops as soon as the value passes 255, so a long run of digits cannot overflow:
        // "25599" ends at 2559 and is refused.
        while (*p >= '0' && *p <= '9' && value <= 255) {
            value = value * 10 + (*p - '0');
            ++p;
        }
        // No digit at all means an empty component, as in "1,,2" or after a final comma.
        if (p == digits || value > 255) {
            return false;
        }
        ++components;
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        // "255,0,0" ends here with three components and passes; "255,0" ends with two and fails.
        // "12.5" never gets this far, as the point is neither an end nor a comma.
        if (*p == '\0') {
            return components == 1 || components == 3 || components == 4;
        }
        if (*p != ',') {
            return false;
        }
        ++p;
    }
}

// A colour attribute, read as documented; a value written otherwise ("white",
// "#FFFFFF") is read all the same, with a line saying what it gave.
void readColor(const TiXmlElement* element, const char* name, UIColor& out)
{
    const char* raw = text(element, name);
    if (!raw) {
        return;
    }
    // The parsed colour is stored before the check, so the log line can show what was really
    // taken, scaled back to 0 to 255.
    out = parseColor(raw);
    if (!isDocumentedColor(raw)) {
        zo::logger::Logger::instance().logf("UIResource: %s: attribute \"%s\" is not a colour written as "
                                            "red,green,blue[,alpha] from 0 to 255: \"%.40s\", read as %g,%g,%g,%g\n",
            g_parsingFile, name, raw, static_cast<double>(out.red * 255.0f), static_cast<double>(out.green * 255.0f),
            static_cast<double>(out.blue * 255.0f), static_cast<double>(out.alpha * 255.0f));
    }
}

// Clears the createdItem pointers of a whole subtree of records, so that none of them points to an
// item that is about to be thrown away.
void forgetCreatedItems(const SimplePtrArray<UIResourceItem*>& list)
{
    for (UIResourceItem* item : list) {
        item->createdItem = nullptr;
        forgetCreatedItems(item->children);
    }
}

} // namespace

UIResource::UIResource() = default;

UIResource::~UIResource() = default;

void UIResource::setDirectoryMap(std::shared_ptr<FileDirectoryMap> folders)
{
    folderMap() = std::move(folders);
}

std::shared_ptr<FileDirectoryMap> UIResource::directoryMap()
{
    return folderMap();
}

void UIResource::load(const String& fileName)
{
    auto& logger = zo::logger::Logger::instance();
    const std::shared_ptr<FileDirectoryMap> folders = folderMap();
    if (!folders) {
        logger.logf("UIResource: no folder map to find %s\n", fileName.c_str());
        return;
    }
    String path;
    // A file that cannot be found arrives as an exception; it ends here as a log line, and the
    // caller of load sees no error.
    try {
        path = folders->findResource(fileName);
    } catch (const std::exception& e) {
        logger.logf("UIResource: %s: %s\n", e.what(), fileName.c_str());
        return;
    }
    // With an error code file_size does not throw. If the size cannot be told, the read below goes
    // ahead and deals with the file itself.
    std::error_code sizeError;
    const std::uintmax_t bytes = std::filesystem::file_size(path.c_str(), sizeError);
    if (!sizeError && bytes > kMaxFileBytes) {
        logger.logf("UIResource: %s is %ju bytes, more than a layout may hold (%ju); not read\n", path.c_str(), bytes,
            static_cast<std::uintmax_t>(kMaxFileBytes));
        return;
    }
    // The one XML guard stands before TinyXML: it refuses nesting that would
    // exhaust the parser's stack, DOCTYPEs and markup the two would read
    // differently, with its own log line.
    TiXmlDocument document;
    // Only a loaded document goes on. In the other cases the function returns with m_items as it
    // was.
    switch (XmlGuard::loadFile(document, path.toStdString())) {
    case XmlGuard::Load::loaded:
        break;
    case XmlGuard::Load::missing:
        logger.logf("UIResource: could not read %s\n", path.c_str());
        return;
    case XmlGuard::Load::unreadable:
    case XmlGuard::Load::refused:
        return;
    case XmlGuard::Load::malformed:
        logger.logf("UIResource: %s is not well formed: %s\n", path.c_str(), document.ErrorDesc());
        return;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "document") != 0) {
        logger.logf("UIResource: %s has no \"document\" element\n", path.c_str());
        return;
    }
    const TiXmlElement* list = root->FirstChildElement("uiitemlist");
    if (!list) {
        logger.logf("UIResource: %s has no \"uiitemlist\" element\n", path.c_str());
        return;
    }
    // g_parsingFile points into this string's buffer, so the string has to live until the pointer
    // is put back to "" at the end.
    const std::string fileText = path.toStdString();
    g_parsingFile = fileText.c_str();
    g_repeatedNames = {};
    // Parsing appends to m_items and nothing here empties it, so a second load adds its items
    // after those of the first.
    parseList(list->FirstChild(), m_items, 0);
    reportRepeatedNames(fileText);
    g_parsingFile = "";
}

void UIResource::parseList(const TiXmlNode* node, SimplePtrArray<UIResourceItem*>& list, int depth)
{
    // Items are found by name among their siblings: a second item of the
    // same name can never be reached that way, unless it is one of a list of
    // like items that a screen collects by name.
    std::map<std::string, std::string> typesByName;
    for (; node; node = node->NextSibling()) {
        // Comments and plain text between the elements are nodes too; ToElement gives null for
        // them.
        const TiXmlElement* element = node->ToElement();
        if (!element) {
            continue;
        }
        // An element with any other tag is skipped together with everything inside it.
        const bool isLayout = std::strcmp(element->Value(), "uiitemlayout") == 0;
        if (!isLayout && std::strcmp(element->Value(), "uiitem") != 0) {
            continue;
        }
        UIResourceItem* item = createItem();
        list.add(item);
        parseAttributes(element, *item);
        parseItemExtras(element, item);
        if (!item->name.isEmpty()) {
            // emplace keeps the first entry, so later siblings are compared with the type of the
            // first one of that name. The map is local to one list: the same name inside another
            // container does not count.
            const auto [earlier, first] = typesByName.emplace(item->name.toStdString(), item->type.toStdString());
            // The count goes up only when the types differ, and the name is kept only when it was
            // 0 before. Button, button, label under one name gives a count of 1.
            if (!first && earlier->second != item->type.toStdString() && g_repeatedNames.count++ == 0) {
                g_repeatedNames.first = item->name.toStdString();
            }
        }
        if (isLayout) {
            item->layoutContainer = true;
            // The top list has depth 0. If the limit were 3, lists at depths 0 to 3 would be read,
            // and a container in the last of them would keep its own record but no children.
            if (depth < kMaxNesting) {
                parseList(element->FirstChild(), item->children, depth + 1);
            } else if (element->FirstChildElement()) {
                zo::logger::Logger::instance().logf(
                    "UIResource: %s: the items inside \"%s\" are nested deeper than %d levels and are left out\n",
                    g_parsingFile, item->name.c_str(), kMaxNesting);
            }
        } else if (hasUnreadElement(element)) {
            zo::logger::Logger::instance().logf(
                "UIResource: %s: the elements inside \"%s\" are left out: only a \"uiitemlayout\" holds items\n",
                g_parsingFile, item->name.c_str());
        }
    }
}

// Looks at direct children and stops at the first one that readsItemElement does not claim.
bool UIResource::hasUnreadElement(const TiXmlElement* element) const
{
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!readsItemElement(child->Value())) {
            return true;
        }
    }
    return false;
}

void UIResource::parseAttributes(const TiXmlElement* element, UIResourceItem& item)
{
    // A null value leaves the record's default alone, which is why empty attributes come out of
    // text() as null.
    auto assign = [](String& out, const char* value) {
        if (value) {
            out = value;
        }
    };
    assign(item.configFile, text(element, "uiConfigFile"));
    assign(item.type, text(element, "type"));
    assign(item.name, text(element, "name"));
    assign(item.text, text(element, "text"));
    assign(item.stringTag, text(element, "stringtag"));
    assign(item.font, text(element, "font"));
    readNumber(element, "fontsize", item.fontSize);
    // The text colour also becomes the active one, and "activetextcolor" is read afterwards so
    // that it can replace it. In the other order it would be lost.
    if (text(element, "textcolor")) {
        readColor(element, "textcolor", item.textColor);
        item.activeTextColor = item.textColor;
    }
    readColor(element, "activetextcolor", item.activeTextColor);

    auto lp = std::make_unique<UILayoutParams>();
    // The left margin is read with the whole-number flag, unlike the sizes and centres. The other
    // three margins have no fraction and go through readNumber.
    readPlacement(element, "leftmargin", true, lp->leftMargin, lp->leftMarginFraction);
    readNumber(element, "rightmargin", lp->rightMargin);
    readNumber(element, "topmargin", lp->topMargin);
    readNumber(element, "bottommargin", lp->bottomMargin);
    readPlacement(element, "width", false, lp->width, lp->widthFraction);
    readPlacement(element, "height", false, lp->height, lp->heightFraction);
    readPlacement(element, "hcenter", false, lp->hCenter, lp->hCenterFraction);
    readPlacement(element, "vcenter", false, lp->vCenter, lp->vCenterFraction);

    // The position in this array is the slot that items read by index: UIProgressBar takes slot 0
    // as its background and slot 1 as its bar. Names grouped in one slot are alternatives, and the
    // first non-empty one wins, so new names must not shift the order.
    const char* images[UIResourceItem::kImageSlots] = {
        text(element, "image"),
        text(element, "imagehighlight"),
        text(element, "imageactive"),
        text(element, "imageactivehighlight"),
        firstText(element, { "imagehandle", "imageoverlay", "imagemini" }),
        firstText(element, { "imagehandlehighlight", "imageoverlayactive", "imageminihighlight" }),
        firstText(element, { "imageminiactive", "imagealt", "imagemarkerhwoff" }),
        firstText(element, { "imageminiactivehigh", "imagealthighlight", "imagemarkerhwon" }),
        firstText(element, { "imagedisabled", "imagealtactive" }),
        firstText(element, { "imageminidisable", "imagealtactivehigh" }),
    };
    for (int i = 0; i < UIResourceItem::kImageSlots; ++i) {
        assign(item.images[i], images[i]);
    }

    // kUnset stands for a width that was not given, so it brings no warning. The record keeps the
    // number as read; this step only logs.
    if (lp->width < 0.0f && lp->width != UILayoutParams::kUnset) {
        zo::logger::Logger::instance().logf(
            "UIResource: %s: negative width of \"%s\" counts as 0\n", g_parsingFile, item.name.c_str());
    }
    if (lp->height < 0.0f && lp->height != UILayoutParams::kUnset) {
        zo::logger::Logger::instance().logf(
            "UIResource: %s: negative height of \"%s\" counts as 0\n", g_parsingFile, item.name.c_str());
    }

    // An alpha of -1 is treated like a missing one. 1.5 is logged and stored as 1, -0.5 as 0. The
    // result goes into both the record and its layout parameters, which applyLayoutList relies on.
    if (auto alpha = checked(UIAttributeParser::number(text(element, "alpha")), element, "alpha");
        alpha && *alpha != -1.0f) {
        const float kept = std::clamp(*alpha, 0.0f, 1.0f);
        if (kept != *alpha) {
            zo::logger::Logger::instance().logf("UIResource: %s: alpha %g of \"%s\" is outside 0..1, %g is used\n",
                g_parsingFile, static_cast<double>(*alpha), item.name.c_str(), static_cast<double>(kept));
        }
        item.alpha = kept;
        lp->alpha = kept;
    }
    // Here too -1 means not given, but other values are stored as they are, without a clamp.
    if (auto opacity = checked(UIAttributeParser::number(text(element, "opacity")), element, "opacity");
        opacity && *opacity != -1.0f) {
        item.opacity = *opacity;
    }
    if (auto active = checked(UIAttributeParser::wholeNumber(text(element, "active")), element, "active")) {
        item.active = *active != 0;
    }
    readWhole(element, "id", item.id);
    readWhole(element, "tag", item.tag);

    float endCap = 0.0f;
    // A positive "endcap" sets both directions and the separate attributes are not read: "endcap"
    // 12 with "hendcap" 5 gives 12 and 12.
    readNumber(element, "endcap", endCap);
    if (endCap > 0.0f) {
        item.hEndCap = endCap;
        item.vEndCap = endCap;
    } else {
        readNumber(element, "hendcap", item.hEndCap);
        readNumber(element, "vendcap", item.vEndCap);
    }

    // The comparison is exact, so any other text, even "Left", clears all three flags. Without the
    // attribute they keep their defaults.
    if (const char* align = text(element, "align")) {
        item.alignLeft = std::strcmp(align, "left") == 0;
        item.alignRight = std::strcmp(align, "right") == 0;
        item.alignCenter = std::strcmp(align, "center") == 0;
    }

    readNumber(element, "markerwidth", item.markerWidth);
    readNumber(element, "markerheight", item.markerHeight);
    // "cellheight" is a stand-by, read only while the marker height is still 0.
    if (item.markerHeight == 0.0f) {
        readNumber(element, "cellheight", item.markerHeight);
    }
    readNumber(element, "imagewidth", item.imageWidth);
    readNumber(element, "imageheight", item.imageHeight);
    if (auto vertical = UIAttributeParser::boolean(text(element, "vertical"))) {
        item.vertical = *vertical;
    } else if (const char* raw = text(element, "vertical")) {
        zo::logger::Logger::instance().logf(
            "UIResource: %s: attribute \"vertical\" is not a yes or no: \"%s\"\n", g_parsingFile, raw);
    }
    if (auto covering = UIAttributeParser::boolean(text(element, "covering"))) {
        item.covering = *covering;
    }
    // The record's backdrop is touched only when the attribute is there, so items can tell a given
    // colour from the default.
    if (text(element, "backdrop")) {
        UIColor backdrop;
        readColor(element, "backdrop", backdrop);
        item.backdrop = backdrop;
    }
    readNumber(element, "holdtime", item.holdTime);
    readNumber(element, "glow", item.glow);
    readWhole(element, "animatorrow", item.animatorRows);
    readWhole(element, "animatorcol", item.animatorColumns);

    // Each record that passes through here owns layout parameters, even if the element named no
    // placement at all.
    item.layoutParams = std::move(lp);
}

// Does nothing for plain items. parseList calls it right after parseAttributes, when the record
// already holds the common attributes.
void UIResource::parseItemExtras(const TiXmlElement*, UIResourceItem*) { }

// Claims no element, so with this answer any element inside a "uiitem" is logged as left out.
bool UIResource::readsItemElement(const char*) const
{
    return false;
}

UIResourceItem* UIResource::createItem()
{
    return new UIResourceItem();
}

void UIResource::instantiate(UIItem* parent)
{
    if (!parent) {
        zo::logger::Logger::instance().logf("UIResource: instantiate without a parent\n");
        return;
    }
    instantiateList(m_items, parent);
}

void UIResource::instantiateList(const SimplePtrArray<UIResourceItem*>& list, UIItem* parent)
{
    for (UIResourceItem* resource : list) {
        // A placeholder creates nothing, and its children are skipped with it. applyLayoutList has
        // no such test, so an item added later under that name still gets its placement.
        if (resource->type == "uiplaceholder") {
            continue;
        }
        // Owned here until attached, so a failure below frees it.
        std::unique_ptr<UIItem> item;
        try {
            // A failed create is logged with the item's name and thrown on. Earlier siblings are
            // already attached to the parent and stay there.
            item.reset(UIItemFactory::create(resource->type.toStdString()));
        } catch (const std::exception& e) {
            zo::logger::Logger::instance().logf("UIResource: item \"%s\": %s\n", resource->name.c_str(), e.what());
            throw;
        }
        resource->createdItem = item.get();
        // The item is configured and its children are built before it joins the parent, so an
        // exception from these steps leaves no half-built item in the parent.
        try {
            item->configure(*resource, folderMap());
            if (resource->layoutContainer) {
                instantiateList(resource->children, item.get());
            }
        } catch (...) {
            // The item is freed as the exception leaves this scope, so its record and those of its
            // children must drop their pointers first.
            resource->createdItem = nullptr;
            forgetCreatedItems(resource->children);
            throw;
        }
        // Ownership is given up right before the parent gets the pointer; otherwise the unique_ptr
        // would delete an attached item at the end of the round.
        UIItem* attached = item.release();
        parent->addChild(attached);
        if (resource->layoutParams) {
            attached->setLayoutParams(*resource->layoutParams);
        }
        attached->setName(resource->name);
        attached->setAlpha(resource->alpha);
        attached->setTag(resource->tag);
        attached->setCovering(resource->covering);
        // An id of 0 counts as not given and leaves the item with the id it has.
        if (resource->id != 0) {
            attached->setId(resource->id);
        }
    }
}

void UIResource::applyLayout(UIItem* parent)
{
    if (parent) {
        applyLayoutList(m_items, parent);
    }
}

void UIResource::applyLayoutList(const SimplePtrArray<UIResourceItem*>& list, UIItem* parent)
{
    for (UIResourceItem* resource : list) {
        UIItem* child = nullptr;
        // Records are matched to existing items by name. One without a match is skipped along with
        // its children.
        if (!parent->findChildByName(resource->name, child)) {
            continue;
        }
        if (resource->layoutParams) {
            child->setLayoutParams(*resource->layoutParams);
            // parseAttributes puts a given alpha into the layout parameters as well, so this step
            // serves records without one and sets the item to the record's own value.
            if (!resource->layoutParams->hasAlpha()) {
                child->setAlpha(resource->alpha);
            }
        }
        if (!resource->children.empty()) {
            applyLayoutList(resource->children, child);
        }
    }
}

namespace {

// Searches depth first and looks inside an item before its next sibling: if A holds an X and
// another X follows A, the one inside A is found.
bool findIn(const SimplePtrArray<UIResourceItem*>& list, const String& name, UIResourceItem*& out)
{
    for (UIResourceItem* item : list) {
        if (item->name == name) {
            out = item;
            return true;
        }
        if (findIn(item->children, name, out)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool UIResource::findItem(const String& name, UIResourceItem*& out) const
{
    // Cleared first, so a failed search leaves null and not the caller's old pointer.
    out = nullptr;
    return findIn(m_items, name, out);
}

} // namespace zo::vekit
