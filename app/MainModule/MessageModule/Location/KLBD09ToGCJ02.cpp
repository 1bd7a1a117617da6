/*
 * Shifts the point, takes its radius and angle, nudges each by a small sine or cosine term, then
 * converts back to longitude and latitude.
 */
#include "KLBD09ToGCJ02.h"

#include <cmath>

void KLBD09ToGCJ02(double bdLatitude, double bdLongitude, double& gcjLatitude, double& gcjLongitude) {
    constexpr double X_PI = 52.35987755982988;  // π × 3000 / 180
    const double x = bdLongitude - 0.0065;
    const double y = bdLatitude - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * X_PI);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * X_PI);
    gcjLongitude = z * std::cos(theta);
    gcjLatitude = z * std::sin(theta);
}
