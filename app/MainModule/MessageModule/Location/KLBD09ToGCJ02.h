#pragma once
// BD-09 (the map kit's and the location messages' coordinates) to GCJ-02 (what the system
// maps and two of the map apps take), by the published formula. Every input is converted;
// there is no test for the region where the two systems differ.
void KLBD09ToGCJ02(double bdLatitude, double bdLongitude, double& gcjLatitude, double& gcjLongitude);
