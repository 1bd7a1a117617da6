#pragma once
// The texts the platform's own widgets show (a refresh header's "下拉可以刷新", a footer's
// "点击或上拉加载更多") are Chinese keys, looked up each time they are shown through the
// localiser registered here, so that they follow the interface language as the app's own
// texts do. The base kit's localiser registers itself; without one a key shows as it is.
// Any thread.
#include <functional>
#include <string>

namespace fnd {

using TextLocalizer = std::function<std::string(const std::string& key)>;

void setTextLocalizer(TextLocalizer localizer);
std::string localizedText(const std::string& key);

}  // namespace fnd
