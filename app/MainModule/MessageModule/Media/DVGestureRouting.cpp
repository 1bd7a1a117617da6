/*
 * Sets up the tap, double-tap and long-press recognisers of a media view with one shared handler,
 * and turns a reporting recogniser's class and state into a DVGestureKind so that handler can tell
 * the three apart.
 */
#include "DVGestureRouting.h"

#include <memory>
#include <typeinfo>

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

void DVAddGestureRecognizers(ui::View& view, std::function<void(ui::GestureRecognizer&)> handler) {
    auto single = std::make_shared<ui::TapGestureRecognizer>();
    auto twice = std::make_shared<ui::TapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    for (const std::shared_ptr<ui::GestureRecognizer>& g :
         {std::static_pointer_cast<ui::GestureRecognizer>(single), std::static_pointer_cast<ui::GestureRecognizer>(twice),
          std::static_pointer_cast<ui::GestureRecognizer>(press)}) {
        g->addTarget(handler);
        view.addGestureRecognizer(g);
    }
}

DVGestureKind DVGestureKindOf(const ui::GestureRecognizer& recognizer) {
    // An exact type match: a subclass of the tap class falls through here and yields None.
    if (typeid(recognizer) == typeid(ui::TapGestureRecognizer)) {
        if (recognizer.state() != ui::GestureState::Ended) return DVGestureKind::None;
        return static_cast<const ui::TapGestureRecognizer&>(recognizer).numberOfTapsRequired() == 2
                   ? DVGestureKind::DoubleTap
                   : DVGestureKind::SingleTap;
    }
    if (dynamic_cast<const ui::LongPressGestureRecognizer*>(&recognizer)) {
        auto st = recognizer.state();
        // A press reports in Began, Changed and Ended, so one press can reach the handler as
        // LongPress several times; any other state gives None.
        return st == ui::GestureState::Began || st == ui::GestureState::Changed || st == ui::GestureState::Ended
                   ? DVGestureKind::LongPress
                   : DVGestureKind::None;
    }
    return DVGestureKind::None;
}
