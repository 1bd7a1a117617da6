#pragma once
// Codes reach tests only out of band, through the service's control API.
#include <string>

#include "service/LocalService.h"
#include "service/TestHttp.h"

namespace vstest {

// The live code the service sent to `phone` ("" when none).
inline std::string smsCodeFromControl(const svc::LocalService& service, const std::string& phone) {
    auto res = vs::controlFetch(service, "GET", "sms-codes");
    if (res.status != 200) return "";
    auto list = nlohmann::json::parse(res.body, nullptr, false);
    if (!list.is_array()) return "";
    for (const auto& item : list)
        if (item.value("phone", "") == phone) return item.value("code", "");
    return "";
}

}  // namespace vstest
