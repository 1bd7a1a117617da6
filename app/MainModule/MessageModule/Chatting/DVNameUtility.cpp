/*
 * Turns contacts and user or group ids into shown names: every contact-based variant returns
 * selectNameShow's nickname, and the id-based lookups fall back on the id as decimal text when no
 * stored contact matches.
 */
#include "DVNameUtility.h"

#include "KLContactItem.h"
#include "KLContactListDBHelper.h"

std::string DVNameUtility::selectNameShow(const std::shared_ptr<KLContactItem>& contact) {
    return contact ? contact->nickname().value_or("") : std::string();
}

std::string DVNameUtility::selectCompanyListNameShow(const std::shared_ptr<KLContactItem>& contact) {
    return selectNameShow(contact);
}

std::string DVNameUtility::selectNameShowInDiscussWithModel(const std::shared_ptr<KLContactItem>& contact) {
    return selectNameShow(contact);
}

std::string DVNameUtility::selectNameShowInPerson(int32_t uid) {
    // Scans the stored list and takes the first non-null contact whose id equals uid. For example,
    // uid 42 with no match gives "42".
    for (const auto& contact : KLContactListDBHelper::selectContactList())
        if (contact && contact->contactId() == uid) return selectNameShow(contact);
    return std::to_string(uid);
}

std::string DVNameUtility::selectNameShowInDiscussDisID(int64_t uid, int64_t disID) {
    // The group id is passed first and the user id second, the reverse of this method's own
    // parameters.
    if (auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(disID, uid)) return selectNameShow(contact);
    return std::to_string(uid);
}

std::string DVNameUtility::selectDiscussionName(int64_t disID) { return std::to_string(disID); }
