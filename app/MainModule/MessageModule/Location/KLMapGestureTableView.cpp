/*
 * Builds a table whose pan recogniser uses the table as its delegate, and lets that pan run
 * together with any other recogniser.
 */
#include "KLMapGestureTableView.h"

#include "ui/ScrollView.h"

std::shared_ptr<KLMapGestureTableView> KLMapGestureTableView::make(gfx::Rect frame, ui::TableViewStyle style) {
    auto table = std::make_shared<KLMapGestureTableView>(frame, style);
    table->panGestureRecognizer()->setDelegate(table);
    return table;
}

bool KLMapGestureTableView::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) {
    return true;
}
