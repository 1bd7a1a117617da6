#pragma once
// The stand-in accelerometer: gravity is what tests and tools set (a phone held upright,
// (0, -1, 0), until then; none: no readings); while
// updates run, a reading is delivered every update interval on the clock to the queue
// given at start.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/Queue.h"

namespace media {

struct Acceleration {
    double x = 0, y = 0, z = 0;
};

class MotionManager : public std::enable_shared_from_this<MotionManager> {
public:
    static std::shared_ptr<MotionManager> make();
    ~MotionManager();

    // Device-wide stand-in state.
    static void setAccelerometerAvailable(bool available);
    static void setGravity(std::optional<Acceleration> gravity);
    static std::optional<Acceleration> gravity();

    bool isAccelerometerAvailable() const;
    double accelerometerUpdateInterval() const;
    void setAccelerometerUpdateInterval(double seconds);
    void startAccelerometerUpdates(fnd::DispatchQueue& queue, std::function<void(Acceleration)> handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const;

private:
    MotionManager() = default;
    mutable std::mutex mutex_;
    double interval_ = 0.1;
    std::shared_ptr<fnd::Timer> timer_;
};

}  // namespace media
