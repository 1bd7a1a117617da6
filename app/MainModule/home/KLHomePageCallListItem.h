#pragma once
// One pending call request as the service lists it: the customer, when the request started
// and how long it stays open. Made from one element of the list reply, each field from the
// key of its own name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Mapper.h"

class KLHomePageCallListItem {
public:
    std::string user_id;
    std::string nickname;
    std::string profile_photo;
    int64_t time = 0;      // Unix seconds
    int32_t duration = 0;  // seconds
    std::string record_id;

    static const fnd::JsonMapping<KLHomePageCallListItem>& jsonMapping();
    // The records of a JSON array; elements that are not objects are skipped.
    static std::vector<std::shared_ptr<KLHomePageCallListItem>> itemsFromList(const fnd::Json& list);
};
