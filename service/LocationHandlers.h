#pragma once
// The service's side of locations: the static map pictures the chat's location bubbles
// show.
//
//   GET /staticimage/v2?ak=…&mcode=…&center=<lng>,<lat>&width=W&height=H&zoom=Z
//       a PNG of W × H pixels (default 669 × 240, at most 2048 each) of the map around the
//       BD-09 centre (longitude first) at zoom Z (default 18, 3..21), drawn as the app's
//       map view draws it at 3 pixels a point when both sizes allow (as a phone asks),
//       with the centre marked. A missing or malformed centre, or a
//       size or zoom that is not a number in range -> 400 (text).
// The places drawn are the bundle's geo fixture (read once per service).
#include "service/LocalService.h"

namespace svc {

inline constexpr const char* kStaticMapPath = "/staticimage/v2";

void registerLocationHandlers(LocalService& service);

}  // namespace svc
