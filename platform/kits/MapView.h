#pragma once
// The map kit's map view, drawn by ourselves (MapRendering.h) from the fixture's places:
// a centre and zoom level, regions, annotations with reusable views, and the user's
// position dot with its heading. A one-finger drag pans the map; zoom is set by the
// program only.
//
// Region changes are reported to the delegate with a reason: kMapChangeReasonGesture (0)
// when the user dragged the map (once, when the drag ends), kMapChangeReasonApi (2) for
// every change the program makes (centre, zoom, region).
//
// Annotation views: for each annotation added the delegate is asked for a view (null: the
// kit's default pin); a view handed back by dequeueReusableAnnotationView is rebound.
// Views sit with their centre (plus `centerOffset`) on their annotation's point.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/GeoTypes.h"
#include "ui/ImageView.h"
#include "ui/View.h"

namespace ui {
class PanGestureRecognizer;
}

namespace kits {

inline constexpr int kMapChangeReasonGesture = 0;
inline constexpr int kMapChangeReasonEvent = 1;
inline constexpr int kMapChangeReasonApi = 2;

class PointAnnotation {
public:
    PointAnnotation() = default;
    explicit PointAnnotation(Coordinate c) : coordinate(c) {}
    virtual ~PointAnnotation() = default;
    Coordinate coordinate;
    std::string title, subtitle;
};

class AnnotationView : public ui::ImageView {
public:
    AnnotationView(std::shared_ptr<PointAnnotation> annotation, std::string reuseIdentifier);
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<PointAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<PointAnnotation> a) { annotation_ = std::move(a); }
    // Whether a tap may select it and show a callout.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    gfx::Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(gfx::Point p) { centerOffset_ = p; }
    // Sizes the view to the image.
    void setPinImage(gfx::ImagePtr image);

private:
    std::shared_ptr<PointAnnotation> annotation_;
    std::string reuseIdentifier_;
    bool enabled_ = true;
    gfx::Point centerOffset_;
};

// A pin whose tip is on the point (its centre offset lifts the image by half its height).
class PinAnnotationView : public AnnotationView {
public:
    using AnnotationView::AnnotationView;
    // The kit's own red pin.
    static gfx::ImagePtr defaultPinImage();
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& mapView,
                                                                     const std::shared_ptr<PointAnnotation>& annotation) {
        (void)mapView; (void)annotation; return nullptr;
    }
    virtual void mapViewRegionDidChangeAnimated(MapView& mapView, bool animated, int reason) {
        (void)mapView; (void)animated; (void)reason;
    }
};

struct CoordinateRegion {
    Coordinate center;
    double latitudeDelta = 0, longitudeDelta = 0;
};

class MapView : public ui::View {
public:
    explicit MapView(gfx::Rect frame = {});
    ~MapView() override;

    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MapViewDelegate>& d) { delegate_ = d; }

    Coordinate centerCoordinate() const { return center_; }
    void setCenterCoordinate(Coordinate c, bool animated = false);
    double zoomLevel() const { return zoom_; }
    void setZoomLevel(double zoom);
    CoordinateRegion region() const;
    void setRegion(const CoordinateRegion& region, bool animated = false);
    // Point in the view <-> coordinate.
    gfx::Point convertCoordinate(Coordinate c) const;
    Coordinate convertPoint(gfx::Point p) const;

    // Annotations, in the order added; each has one view.
    void addAnnotation(const std::shared_ptr<PointAnnotation>& annotation);
    void removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<PointAnnotation>>& annotations);
    const std::vector<std::shared_ptr<PointAnnotation>>& annotations() const { return annotations_; }
    std::shared_ptr<AnnotationView> viewForAnnotation(const PointAnnotation& annotation) const;
    // A view of a removed annotation, kept for reuse under its identifier.
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);

    // The user's position, drawn when shown and known.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool s);
    int userTrackingMode() const { return trackingMode_; }
    void setUserTrackingMode(int m) { trackingMode_ = m; }
    void updateLocationData(const UserLocation& userLocation);
    const UserLocation& userLocation() const { return userLocation_; }

    bool isRotateEnabled() const { return rotateEnabled_; }
    void setRotateEnabled(bool e) { rotateEnabled_ = e; }
    bool isOverlookEnabled() const { return overlookEnabled_; }
    void setOverlookEnabled(bool e) { overlookEnabled_ = e; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }

    // The page's appearance forwarded (the kit pauses its drawing while hidden).
    void viewWillAppear() { appeared_ = true; }
    void viewWillDisappear() { appeared_ = false; }
    bool isAppeared() const { return appeared_; }

    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    void regionChanged(bool animated, int reason);
    void handlePan();
    std::shared_ptr<AnnotationView> makeView(const std::shared_ptr<PointAnnotation>& annotation);

    std::weak_ptr<MapViewDelegate> delegate_;
    Coordinate center_{39.915, 116.404};
    double zoom_ = 16;
    std::vector<std::shared_ptr<PointAnnotation>> annotations_;
    std::vector<std::shared_ptr<AnnotationView>> views_;  // by annotation index
    std::vector<std::shared_ptr<AnnotationView>> reusable_;
    bool showsUserLocation_ = false;
    int trackingMode_ = 0;
    UserLocation userLocation_;
    bool rotateEnabled_ = true, overlookEnabled_ = true, scrollEnabled_ = true;
    bool appeared_ = false;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    bool panned_ = false;
};

}  // namespace kits
