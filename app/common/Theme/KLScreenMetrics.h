#pragma once
// Two answers the layout code of many screens needs: how tall the status bar is, and
// whether the phone's window has a bottom safe-area inset (a home indicator).
// 375 x 812: 44 and yes; 375 x 667: 20 and no.

// The status bar's height in points; 0 while the app shows no window.
float KLStatusBarHeight();
// Yes on a phone whose window has a bottom inset: the key window while the app is active,
// else the application delegate's window; no when there is no such window, and always no
// on a tablet.
bool KLHasBottomSafeArea();
