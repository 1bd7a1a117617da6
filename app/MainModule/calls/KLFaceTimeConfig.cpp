#include "KLFaceTimeConfig.h"
