// The profile refresh of the signed-in interpreter.
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLUdpNetwork.h"
#include "foundation/NotificationCenter.h"

void KLAccountManager::reqCurrentUserInfoComplicationBlock(std::function<void(bool)> block) {
    auto current = currentAccount();
    // When signed out, the block hears false at once and no request is sent.
    if (!current || current->uid() < 1) {
        if (block) block(false);
        return;
    }
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kKLGetUserInfoInterface, fnd::Json::object(),
        [block](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            // The held account is read again when the reply arrives, because it may have changed
            // since the request went out.
            auto before = currentAccount();
            auto account = state == 0 ? KLAccount::accountWithJson(data) : nullptr;
            // A reply for another account (signed out or switched meanwhile) changes nothing.
            if (!account || !before || account->uid() != before->uid()) {
                if (block) block(false);
                return;
            }
            // The session, login flag and login time come from the held account; setAccount then
            // keeps the held session masked in logs.
            account->setSessionId(before->sessionId());
            account->setIsLogin(before->isLogin());
            account->setLoginTime(before->loginTime());
            // The row is updated before the held account is replaced. A failed update is ignored.
            KLAccountDBHelper::updateAccountInfo(account);
            sharedAccountManager().setAccount(account);
            if (auto seller = account->sellerInfo()) {
                // A missing serviceUid defaults to "0", which parses to 0 and skips storing a
                // contact.
                const int64_t serviceUid = fnd::jsonInt64(fnd::Json(seller->serviceUid().value_or("0")));
                if (serviceUid > 0) {
                    auto contact = std::make_shared<KLContactItem>();
                    contact->setGroupId(fnd::jsonInt64(fnd::Json(seller->serviceGid().value_or("0"))));
                    contact->setContactId(serviceUid);
                    contact->setPhone(seller->servicePhone());
                    contact->setNickname(seller->serviceName());
                    contact->setAvatarUrl(seller->serviceLogo());
                    // Only the contact row is written here; no conversation row or welcome message
                    // is added.
                    KLContactListDBHelper::insertOrReplaceContact(contact);
                }
            }
            // Observers are notified before the block hears true.
            fnd::NotificationCenter::defaultCenter().post(KLUserProfileDidChangedNotification);
            if (block) block(true);
        });
}
