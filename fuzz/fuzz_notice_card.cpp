// A notice as the service sends it, bound to every template card and laid out at the
// phone's width: template data, link data and link lists of any shape and text.
#include <memory>

#include "FuzzSupport.h"
#include "KLMessageTemplate1Cell.h"
#include "KLMessageTemplate2Cell.h"
#include "KLMessageTemplate3Cell.h"
#include "KLMessageTemplate4Cell.h"
#include "KLMessageTemplate5Cell.h"
#include "KLMessageTemplate6Cell.h"
#include "KLNoticeMessageItem.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"

namespace {

template <class Cell>
void bindAndLayOut(const std::shared_ptr<KLNoticeMessageItem>& item) {
    auto cell = std::make_shared<Cell>();
    cell->setFrame({0, 0, 375, 120});
    cell->configMessageTypeItem(item);
    (void)cell->heightForWidth(375);
    cell->layoutIfNeeded();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("notice-card");
    fnd::Clock::useVirtual();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    auto parsed = fnd::tryParseJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!parsed) return 0;
    auto item = std::make_shared<KLNoticeMessageItem>();
    if (data[0] & 1) {
        // The notice as the parser maps it from the service's message.
        KLNoticeMessageItem::jsonMapping().apply(*item, *parsed);
    } else {
        // The three data fields straight, in whatever shape they come.
        item->setTplParamer(parsed->is_object() && parsed->contains("tpl") ? (*parsed)["tpl"] : *parsed);
        if (parsed->is_object() && parsed->contains("link")) item->setLinkParamer((*parsed)["link"]);
        if (parsed->is_object() && parsed->contains("list")) item->setTplLinkList((*parsed)["list"]);
    }
    item->setTimeDisplayStatus(data[0] & 2);
    bindAndLayOut<KLMessageTemplate1Cell>(item);
    bindAndLayOut<KLMessageTemplate2Cell>(item);
    bindAndLayOut<KLMessageTemplate3Cell>(item);
    bindAndLayOut<KLMessageTemplate4Cell>(item);
    bindAndLayOut<KLMessageTemplate5Cell>(item);
    bindAndLayOut<KLMessageTemplate6Cell>(item);
    return 0;
}
