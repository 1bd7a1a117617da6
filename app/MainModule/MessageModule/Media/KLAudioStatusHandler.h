#pragma once
// Progress reports of a voice item, from the player and from voice-to-text, on the main
// thread: (finish, status, item). Each reporter documents its own statuses.
#include <cstdint>
#include <functional>
#include <memory>

class KLAudioItem;

using KLAudioStatusHandler = std::function<void(bool finish, int64_t status, const std::shared_ptr<KLAudioItem>& item)>;
