#pragma once
// A notification tap handed over at launch (`vesparin --push FILE`) while nobody is signed
// in: held until the interpreter has signed in, the main page has come up and nothing is
// presented over it (the privacy consent that a first sign-in brings, the version prompt),
// then delivered once, as if tapped then. A tap while a page is presented would be dropped
// by the router. Main thread only.
#include <functional>

#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"

// Delivers `payload` as a tap once `settleSeconds` have passed after the next successful
// sign-in and `pageIsClear` holds (asked again every quarter of a second until it does;
// by default: nothing is presented over the key window's root). The tap is held as long
// as the returned token lives; later sign-ins deliver nothing more.
fnd::ObserverToken deliverPushTapAfterSignIn(fnd::Json payload, double settleSeconds = 0.5,
                                             std::function<bool()> pageIsClear = nullptr);
