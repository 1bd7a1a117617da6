#pragma once
// The location picker's list: its own scrolling runs together with any other recogniser
// (the picker's drag of the whole list), so a drag at the top of the list can move the list.
#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/TableView.h"

class KLMapGestureTableView : public ui::TableView, public ui::GestureRecognizerDelegate {
public:
    // Made through here, so the list answers for its own pan recogniser.
    static std::shared_ptr<KLMapGestureTableView> make(gfx::Rect frame = {},
                                                       ui::TableViewStyle style = ui::TableViewStyle::Plain);
    using ui::TableView::TableView;

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
};
