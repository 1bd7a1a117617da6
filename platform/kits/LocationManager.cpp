/*
 * Plays the scripted geo fixture through managers that behave like a device location service. A
 * file-local Shared record holds an override authorisation status, the script cursor, the request
 * count and weak references to the managers. All managers share that one cursor, so fixes are used
 * up in script order across managers. One-shot requests and continuous updates both take entries
 * from nextFix and answer later, either posted to the main run loop or after a delay. Weak
 * captures mean a destroyed manager hears nothing. Continuous updates carry a generation number,
 * so a stop or a restart cancels deliveries still pending.
 */
#include "kits/LocationManager.h"

#include <algorithm>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

namespace kits {

namespace {

struct Shared {
    std::optional<LocationAuthorizationStatus> status;  // unset: the fixture's, else authorised
    size_t cursor = 0;
    int requests = 0;
    // These are weak so the list never keeps a manager alive. Expired entries are pruned only in
    // create().
    std::vector<std::weak_ptr<LocationManager>> managers;
};

Shared& shared() {
    static Shared s;
    return s;
}

// NotDetermined also counts as refusal, so a status the user has not yet answered fails the same
// way as Denied.
bool refused(LocationAuthorizationStatus s) {
    return s == LocationAuthorizationStatus::Denied || s == LocationAuthorizationStatus::Restricted ||
           s == LocationAuthorizationStatus::NotDetermined;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::create() {
    std::shared_ptr<LocationManager> m(new LocationManager());
    auto& all = shared().managers;
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
    all.push_back(m);
    return m;
}

LocationManager::~LocationManager() = default;

LocationAuthorizationStatus LocationManager::authorizationStatus() {
    if (shared().status) return *shared().status;
    // The order is: the override set by setAuthorizationStatus, then the fixture's status, then
    // AuthorizedWhenInUse.
    return GeoFixture::current().authorization.value_or(LocationAuthorizationStatus::AuthorizedWhenInUse);
}

void LocationManager::setAuthorizationStatus(LocationAuthorizationStatus status) {
    shared().status = status;
    for (const auto& w : shared().managers) {
        // Each notification is posted separately and locks its manager when it runs, so a manager
        // destroyed before then is skipped. The notification goes out even when the status has not
        // changed.
        fnd::RunLoop::main().post([w, status] {
            auto m = w.lock();
            if (!m) return;
            if (auto d = m->delegate()) d->locationManagerDidChangeAuthorizationStatus(*m, status);
        });
    }
}

int LocationManager::requestCount() { return shared().requests; }

const GeoFix* LocationManager::nextFix() {
    const auto& fixes = GeoFixture::current().fixes;
    if (fixes.empty()) return nullptr;
    auto& cursor = shared().cursor;
    // The cursor stops at the size, so the last entry repeats. Example: with 3 fixes, successive
    // calls return entries 0, 1, 2, 2, 2 while the cursor goes 1, 2, 3, 3, 3.
    const GeoFix* fix = &fixes[std::min(cursor, fixes.size() - 1)];
    if (cursor < fixes.size()) ++cursor;
    return fix;
}

bool LocationManager::requestLocation(bool withReGeocode, bool withNetworkState, LocatingCompletion completion) {
    (void)withNetworkState;
    // requesting_ is cleared only inside finish, so a second call made while an answer is pending
    // returns false and gets no answer.
    if (requesting_) return false;
    requesting_ = true;
    ++shared().requests;
    std::weak_ptr<LocationManager> weak = weak_from_this();
    // If the manager is gone by then, requesting_ is not touched and the completion is not called.
    auto finish = [weak, completion](std::optional<Location> location, std::optional<LocationError> error) {
        auto self = weak.lock();
        if (!self) return;
        self->requesting_ = false;
        if (completion) completion(std::move(location), 1, std::move(error));
    };
    // A refused status does not advance the shared cursor.
    const GeoFix* fix = refused(authorizationStatus()) ? nullptr : nextFix();
    if (!fix) {
        // The failure is posted rather than called, so even an immediate refusal answers after
        // requestLocation returns.
        fnd::RunLoop::main().post([finish] {
            finish(std::nullopt, LocationError{kLocationErrorLocateFailed, "location is denied or unavailable"});
        });
        return true;
    }
    // A timeout of zero or less falls back to 10 s. Example: timeout 10 and an entry delay of 12
    // give code 4 at 10 s. A delay of exactly 10 is not slower, so it answers with the fix at 10
    // s.
    const double timeout = locationTimeout_ > 0 ? locationTimeout_ : 10;
    if (fix->delay > timeout) {
        fnd::after(timeout, [finish] { finish(std::nullopt, LocationError{kLocationErrorTimeOut, "location timed out"}); });
        return true;
    }
    GeoFix copy = *fix;
    // Only the copy loses the reverse-geocode data; the fixture entry keeps it.
    if (!withReGeocode) copy.location.rgcData.reset();
    fnd::after(copy.delay, [finish, copy] {
        if (copy.error) {
            finish(std::nullopt, LocationError{*copy.error, "location failed"});
            return;
        }
        Location l = copy.location;
        // The timestamp is the delivery time, not anything stored in the script.
        l.timestamp = fnd::Clock::now();
        finish(l, std::nullopt);
    });
    return true;
}

void LocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    // Each start gets a new generation, so callbacks left over from an earlier start-stop cycle
    // see a mismatch and drop out.
    deliverUpdate(++updateGeneration_);
}

void LocationManager::deliverUpdate(uint64_t generation) {
    std::weak_ptr<LocationManager> weak = weak_from_this();
    // When refused, one failure is posted and nothing more is scheduled. The chain ends, but
    // updating_ stays true until stopUpdatingLocation.
    if (refused(authorizationStatus())) {
        fnd::RunLoop::main().post([weak, generation] {
            auto self = weak.lock();
            if (!self || !self->updating_ || self->updateGeneration_ != generation) return;
            if (auto d = self->delegate())
                d->locationManagerDidFailWithError(*self, {kLocationErrorLocateFailed, "location is denied"});
        });
        return;
    }
    const GeoFix* fix = nextFix();
    // With no fixes the chain ends silently: the delegate hears nothing.
    if (!fix) return;
    GeoFix copy = *fix;
    // A script that repeats its last entry at no delay would spin: continuous fixes come
    // at least a second apart, as a device's do.
    const double delay = std::max(copy.delay, 1.0);
    fnd::after(delay, [weak, generation, copy] {
        auto self = weak.lock();
        if (!self || !self->updating_ || self->updateGeneration_ != generation) return;
        if (auto d = self->delegate()) {
            if (copy.error) {
                d->locationManagerDidFailWithError(*self, {*copy.error, "location failed"});
            } else {
                Location l = copy.location;
                l.timestamp = fnd::Clock::now();
                d->locationManagerDidUpdateLocation(*self, l);
            }
        }
        // The next delivery is scheduled only if the delegate did not stop or restart updates
        // during the callback.
        if (self->updating_ && self->updateGeneration_ == generation) self->deliverUpdate(generation);
    });
}

void LocationManager::stopUpdatingLocation() {
    updating_ = false;
    // Bumping the generation makes pending callbacks exit, even if updates are started again
    // before those callbacks fire.
    ++updateGeneration_;
}

void LocationManager::startUpdatingHeading() {
    heading_ = true;
    // The heading is delivered once per start. The one fixture value fills both fields of Heading.
    auto h = GeoFixture::current().heading;
    if (!h) return;
    std::weak_ptr<LocationManager> weak = weak_from_this();
    const double degrees = *h;
    fnd::RunLoop::main().post([weak, degrees] {
        auto self = weak.lock();
        if (!self || !self->heading_) return;
        if (auto d = self->delegate()) d->locationManagerDidUpdateHeading(*self, Heading{degrees, degrees});
    });
}

void LocationManager::stopUpdatingHeading() { heading_ = false; }

// The manager list and each manager's own flags are left as they are; only the shared script state
// goes back to the start.
void LocationManager::resetForTesting() {
    auto& s = shared();
    s.status.reset();
    s.cursor = 0;
    s.requests = 0;
}

}  // namespace kits
