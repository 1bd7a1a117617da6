#pragma once
// The application-wide touch watch of the long-press menu: while a menu shows, a touch
// that begins anywhere but on a menu button posts "UIApplicationDidTouchBeginNoti" (no
// object), which closes the menu. The touch still goes on to its own target.

inline constexpr const char* kUIApplicationDidTouchBeginNoti = "UIApplicationDidTouchBeginNoti";

// Installs the watch as one event hook of the application; a second call while it is
// installed does nothing.
void UIApplication_MenuCtlGesture_install();
