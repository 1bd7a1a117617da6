#pragma once
// The maker's progress-HUD operations on a view: one overlay per view, a later one takes
// the place of the earlier.
#include <functional>
#include <memory>
#include <string>

#include "ui/Hud.h"

namespace ui {

void kl_showActivity(const std::shared_ptr<View>& view);
void kl_showActivityMessage(const std::shared_ptr<View>& view, const std::string& text);
// A blocking progress message.
void kl_showKJSMessage(const std::shared_ptr<View>& view, const std::string& text);
// An indicator with a warning text for `seconds` (type 0 is the only type the app uses).
void kl_showMeetingErrorActivityMessageDurationType(const std::shared_ptr<View>& view, const std::string& text,
                                                    double seconds, int type);
void kl_hideHUD(const std::shared_ptr<View>& view);
void kl_showErrorDuration(const std::shared_ptr<View>& view, const std::string& text, double seconds);
void kl_showMessageDuration(const std::shared_ptr<View>& view, const std::string& text, double seconds);
void kl_showMessageDurationCompletion(const std::shared_ptr<View>& view, const std::string& text, double seconds,
                                      std::function<void()> completion);
// A message for `seconds` while the screen stays operable.
void kl_showMessageWithGestureEnableDuration(const std::shared_ptr<View>& view, const std::string& text,
                                             double seconds);
void kl_showSuccessDuration(const std::shared_ptr<View>& view, const std::string& text, double seconds);
void kl_showSuccessDurationCompletion(const std::shared_ptr<View>& view, const std::string& text, double seconds,
                                      std::function<void()> completion);

}  // namespace ui
