#pragma once
// The source and build folders of the tree the tests were built from. They come from one
// small file compiled with the folders' paths, so that every other test file compiles to the
// same object in any checkout and a shared compiler cache serves them all.
namespace vs {
const char* sourceDir();
const char* binaryDir();
}  // namespace vs

#define VS_SOURCE_DIR (::vs::sourceDir())
#define VS_BINARY_DIR (::vs::binaryDir())
