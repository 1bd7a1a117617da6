#pragma once
// The base kit's page flag: when off, the kit leaves the page's presentation style as the
// caller sets it (when on, an automatic style presents full screen).
#include "ui/ViewController.h"

namespace ui {

inline bool kl_automaticallySetModalPresentationStyle(const ViewController& vc) {
    return vc.automaticallySetsModalPresentationStyle();
}
inline void kl_setAutomaticallySetModalPresentationStyle(ViewController& vc, bool on) {
    vc.setAutomaticallySetsModalPresentationStyle(on);
}

}  // namespace ui
