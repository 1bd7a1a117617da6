/*
 * MapView holds a centre and a zoom level. It redraws the ground through drawMap on each display
 * and places annotation views in layoutSubviews through the same projection. Annotations and their
 * views live in two vectors kept index-aligned. Removed views go into a reuse pool of at most 32,
 * which delegates can dequeue from. API changes and one-finger pans mark layout and display as
 * dirty and tell the delegate, with a reason code.
 */
#include "kits/MapView.h"

#include <algorithm>
#include <cmath>

#include "graphics/Surface.h"
#include "kits/GeoFixture.h"
#include "kits/MapRendering.h"
#include "ui/GestureRecognizer.h"

namespace kits {

AnnotationView::AnnotationView(std::shared_ptr<PointAnnotation> annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

void AnnotationView::setPinImage(gfx::ImagePtr image) {
    // The view's bounds take the image size, so the centre offset and positioning work in the
    // image's points. A null image keeps the old bounds.
    if (image) {
        const auto s = image->size();
        setBounds({0, 0, s.width, s.height});
    }
    setImage(std::move(image));
}

gfx::ImagePtr PinAnnotationView::defaultPinImage() {
    // The image is built once and shared by every default pin. It is a 22 × 36 point teardrop at
    // 3x with its tip at the bottom centre and a white dot in the head.
    static gfx::ImagePtr image = [] {
        gfx::Surface s(22, 36, 3);
        const gfx::Color red = gfx::Color::rgb(0xF2, 0x4E, 0x3E);
        gfx::Path p;
        p.moveTo({11, 36});
        p.curveTo({8, 27}, {0, 20}, {0, 11});
        p.arc({11, 11}, 11, M_PI, 2 * M_PI, true);
        p.curveTo({22, 20}, {14, 27}, {11, 36});
        p.close();
        s.canvas().fillPath(p, red);
        s.canvas().fillEllipse({6.5, 6.5, 9, 9}, gfx::Color::white());
        return s.makeImage();
    }();
    return image;
}

MapView::MapView(gfx::Rect frame) : ui::View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer&) { handlePan(); });
    // Panning takes one finger only.
    pan_->setMaximumNumberOfTouches(1);
    addGestureRecognizer(pan_);
}

MapView::~MapView() = default;

void MapView::setCenterCoordinate(Coordinate c, bool animated) {
    center_ = c;
    regionChanged(animated, kMapChangeReasonApi);
}

void MapView::setZoomLevel(double zoom) {
    if (!std::isfinite(zoom)) return;
    // The view clamps to 3–21, a narrower range than the projection's 1–21. A non-finite zoom is
    // ignored and no change is reported.
    zoom_ = std::clamp(zoom, 3.0, 21.0);
    regionChanged(false, kMapChangeReasonApi);
}

CoordinateRegion MapView::region() const {
    MapProjection p(center_, zoom_, bounds().size);
    return {center_, p.latitudeSpan(), p.longitudeSpan()};
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    center_ = region.center;
    // With an empty size the zoom is kept, because zoomForSpan would only return its default.
    if (bounds().width() > 0 && bounds().height() > 0)
        zoom_ = MapProjection::zoomForSpan(region.center, region.latitudeDelta, region.longitudeDelta, bounds().size);
    regionChanged(animated, kMapChangeReasonApi);
}

gfx::Point MapView::convertCoordinate(Coordinate c) const { return MapProjection(center_, zoom_, bounds().size).pointFor(c); }

Coordinate MapView::convertPoint(gfx::Point p) const { return MapProjection(center_, zoom_, bounds().size).coordinateFor(p); }

std::shared_ptr<AnnotationView> MapView::makeView(const std::shared_ptr<PointAnnotation>& annotation) {
    std::shared_ptr<AnnotationView> view;
    // A view from the delegate wins. Otherwise a default pin is used, raised by half its height so
    // that its tip sits on the coordinate.
    if (auto d = delegate()) view = d->mapViewViewForAnnotation(*this, annotation);
    if (!view) {
        auto pin = std::make_shared<PinAnnotationView>(annotation, "kits.defaultPin");
        pin->setPinImage(PinAnnotationView::defaultPinImage());
        pin->setCenterOffset({0, -pin->bounds().height() / 2});
        view = pin;
    }
    // The annotation is set even on a view from the delegate, so a dequeued view points at the new
    // annotation.
    view->setAnnotation(annotation);
    return view;
}

void MapView::addAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    if (!annotation) return;
    // annotations_ and views_ must stay index-aligned: every push and every erase touches both.
    annotations_.push_back(annotation);
    auto view = makeView(annotation);
    views_.push_back(view);
    addSubview(view);
    setNeedsLayout();
}

void MapView::removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    // Only the first match is removed. An annotation added twice needs two calls.
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (annotations_[i] != annotation) continue;
        auto view = views_[i];
        view->removeFromSuperview();
        // The pool is capped at 32 views; views beyond that are released.
        if (reusable_.size() < 32) reusable_.push_back(view);
        annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(i));
        views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<PointAnnotation>>& annotations) {
    const auto copy = annotations;  // the caller may pass annotations() itself
    for (const auto& a : copy) removeAnnotation(a);
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const PointAnnotation& annotation) const {
    // Views are matched by the annotation's address.
    for (size_t i = 0; i < annotations_.size(); ++i)
        if (annotations_[i].get() == &annotation) return views_[i];
    return nullptr;
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    for (auto it = reusable_.begin(); it != reusable_.end(); ++it) {
        // The first view in the pool with a matching identifier is taken out and returned.
        if ((*it)->reuseIdentifier() != identifier) continue;
        auto view = *it;
        reusable_.erase(it);
        return view;
    }
    return nullptr;
}

void MapView::setShowsUserLocation(bool s) {
    showsUserLocation_ = s;
    // The user's location is painted in drawContent rather than as a subview, so only a redisplay
    // is needed.
    setNeedsDisplay();
}

void MapView::updateLocationData(const UserLocation& userLocation) {
    userLocation_ = userLocation;
    setNeedsDisplay();
}

void MapView::regionChanged(bool animated, int reason) {
    setNeedsLayout();
    setNeedsDisplay();
    // The delegate is told on every API change, even when the values did not change.
    if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, animated, reason);
}

void MapView::handlePan() {
    if (!scrollEnabled_) return;
    const auto state = pan_->state();
    if (state == ui::GestureState::Began || state == ui::GestureState::Changed) {
        const gfx::Point t = pan_->translationInView(this);
        if (t.x != 0 || t.y != 0) {
            // Dragging the content by t moves the centre the opposite way. Example: a drag 10
            // points right makes the centre the coordinate 10 points left of the middle.
            const gfx::Point mid{bounds().width() / 2 - t.x, bounds().height() / 2 - t.y};
            center_ = convertPoint(mid);
            // The translation is reset, so each Changed event applies only the movement since the
            // last one.
            pan_->setTranslation({0, 0}, this);
            panned_ = true;
            setNeedsLayout();
            setNeedsDisplay();
        }
    } else if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled) {
        // The delegate hears once, at the end of a pan that actually moved the map.
        if (panned_) {
            panned_ = false;
            if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, false, kMapChangeReasonGesture);
        }
    }
}

void MapView::layoutSubviews() {
    ui::View::layoutSubviews();
    for (size_t i = 0; i < views_.size(); ++i) {
        // Each views_[i] is paired with annotations_[i].
        const gfx::Point at = convertCoordinate(annotations_[i]->coordinate);
        const gfx::Point off = views_[i]->centerOffset();
        views_[i]->setCenter({at.x + off.x, at.y + off.y});
    }
}

void MapView::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    (void)rect;
    // The whole bounds are redrawn whatever rect is passed. The centre mark is off here because
    // pins mark points on this view.
    drawMap(canvas, bounds(), center_, zoom_, GeoFixture::current().places, false);
    if (!showsUserLocation_ || !userLocation_.location) return;
    const gfx::Point at = convertCoordinate(userLocation_.location->coordinate);
    const gfx::Color blue = gfx::Color::rgb(0x2F, 0x80, 0xED);
    if (userLocation_.heading) {
        // A soft wedge towards the heading, as the phone's map shows the way it faces.
        const double a = (userLocation_.heading->trueHeading - 90) * M_PI / 180;
        gfx::Path wedge;
        wedge.moveTo(at);
        wedge.arc(at, 26, a - 0.45, a + 0.45, true);
        wedge.close();
        canvas.fillPath(wedge, gfx::Color{blue.r, blue.g, blue.b, 0.25});
    }
    // The halo, the white ring and the blue dot are fixed sizes: 32, 16 and 12 points across.
    canvas.fillEllipse({at.x - 16, at.y - 16, 32, 32}, gfx::Color{blue.r, blue.g, blue.b, 0.15});
    canvas.fillEllipse({at.x - 8, at.y - 8, 16, 16}, gfx::Color::white());
    canvas.fillEllipse({at.x - 6, at.y - 6, 12, 12}, blue);
}

}  // namespace kits
