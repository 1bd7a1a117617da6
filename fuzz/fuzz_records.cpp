// Server data mapped into the app's records by their server-key mappings, as replies and
// sync pages deliver it.
#include <cstdlib>

#include "FuzzSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLContactListBranchItem.h"
#include "KLContactItem.h"
#include "KLMessageItem.h"
#include "KLMessageReadRecordItem.h"
#include "KLNoticeMessageItem.h"
#include "foundation/Json.h"
#include "kits/KLStringHelpers.h"

// Every run maps against a signed-in account with uid 34, set once here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("records");
    auto account = std::make_shared<KLAccount>();
    account->setUid(34);
    KLAccountManager::sharedAccountManager().setAccount(account);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Any bytes may arrive; text that does not parse ends the run, while any parsed shape, arrays
    // and bare numbers included, goes on to every mapping below.
    auto parsed = fnd::tryParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    fnd::Json dict = std::move(*parsed);
    // The envelope's content arrives as text holding JSON.
    if (dict.is_object()) {
        auto it = dict.find("content");
        if (it != dict.end() && it->is_string()) {
            // Only a string holding JSON is swapped for its parsed value; a string that does not
            // parse stays as text for the mappings.
            if (auto inner = kl_JSONObject(it->get_ref<const std::string&>())) *it = std::move(*inner);
        }
    }
    // A message exists only when the parser accepts the dict; its card id and goods link are then
    // read as the screens would read them.
    if (auto m = KLMessageItem::parserOnlineMessage(dict)) {
        // Local-only fields never come from the server.
        if (m->filepath() || m->localIdentifier()) std::abort();
        (void)m->cardId();
        (void)m->goodsLink();
    }
    // Each record type gets its own fresh object and the same dict, so one mapping's effects never
    // reach the next.
    KLNoticeMessageItem notice;
    KLNoticeMessageItem::jsonMapping().apply(notice, dict);
    KLMessageReadRecordItem record;
    KLMessageReadRecordItem::jsonMapping().apply(record, dict);
    KLContactItem contact;
    KLContactItem::jsonMapping().apply(contact, dict);
    KLContactListBranchItem branch;
    KLContactListBranchItem::jsonMapping().apply(branch, dict);
    KLAccount account;
    KLAccount::jsonMapping().apply(account, dict);
    KLAccountSellerItem seller;
    KLAccountSellerItem::jsonMapping().apply(seller, dict);
    return 0;
}
