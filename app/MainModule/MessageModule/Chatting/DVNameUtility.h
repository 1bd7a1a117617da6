#pragma once
// Display names of contacts and users. Class operations only.
#include <cstdint>
#include <memory>
#include <string>

class KLContactItem;

class DVNameUtility {
public:
    // The contact's nickname ("" when it has none or there is no contact).
    static std::string selectNameShow(const std::shared_ptr<KLContactItem>& contact);
    static std::string selectCompanyListNameShow(const std::shared_ptr<KLContactItem>& contact);
    static std::string selectNameShowInDiscussWithModel(const std::shared_ptr<KLContactItem>& contact);
    // A stored contact with that user id: its nickname ("" when it has none); no contact:
    // the id as decimal text.
    static std::string selectNameShowInPerson(int32_t uid);
    // The same for the member of a group (the contact of that conversation).
    static std::string selectNameShowInDiscussDisID(int64_t uid, int64_t disID);
    // No group store exists: the group id as decimal text.
    static std::string selectDiscussionName(int64_t disID);
};
