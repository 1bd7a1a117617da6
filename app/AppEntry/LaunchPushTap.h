#pragma once
// A notification tap handed over at launch (`vesparin --push FILE`) while nobody is signed
// in: held until the interpreter has signed in and the IM link is up, then delivered once,
// as if tapped then. Main thread only.
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"

// Delivers `payload` as a tap `settleSeconds` after the next successful sign-in, once the
// main page that the sign-in brings has come up. The tap is held as long as the returned
// token lives; later sign-ins deliver nothing more.
fnd::ObserverToken deliverPushTapAfterSignIn(fnd::Json payload, double settleSeconds = 0.5);
