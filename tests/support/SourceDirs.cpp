/*
 * Returns the folder paths compiled into this file as macro definitions.
 */
#include "support/SourceDirs.h"

namespace vs {
const char* sourceDir() { return VS_SOURCE_DIR_PATH; }
const char* binaryDir() { return VS_BINARY_DIR_PATH; }
}  // namespace vs
