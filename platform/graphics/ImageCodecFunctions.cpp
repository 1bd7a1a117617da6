// The giflib and libjpeg functions the picture codecs call, each forwarding to the library
// opened on first use (graphics/ImageCodecLibraries.h).
//
// Hidden: a program that also links them (the tests that write GIFs) keeps the libraries'
// own calls off these forwarders.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#pragma GCC visibility push(hidden)
#include <gif_lib.h>
#include <jpeglib.h>
#pragma GCC visibility pop

#include "foundation/LoadedLibrary.h"
#include "graphics/ImageCodecLibraries.h"

// VS_STR2 turns its argument into a string exactly as written, while VS_STR goes through it first
// so that a macro argument such as JPEG_LIB_VERSION is expanded and its value, rather than the
// text JPEG_LIB_VERSION, becomes the string.
#define VS_STR2(x) #x
#define VS_STR(x) VS_STR2(x)

namespace gfx {

// The library object is created on the first call only, under C++'s one-time initialisation of
// function-local statics. It is heap-allocated and never freed, so no destructor runs for it at
// exit. The static_assert fails the build if gif_lib.h reports another major version, since the
// soname listed below is tied to that ABI.
const fnd::LoadedLibrary& gifLibrary() {
    // giflib 5 is the ABI of libgif.so.7 (the soname moved on within 5.x, not since).
    static_assert(GIFLIB_MAJOR == 5, "another giflib ABI: check its soname");
    static const auto* lib = new fnd::LoadedLibrary("giflib", "graphics", {"libgif.so.7"});
    return *lib;
}

const fnd::LoadedLibrary& jpegLibrary() {
    // The soname is built from the compiled-against header's JPEG_LIB_VERSION, so the library
    // opened matches the structure layouts this code was built with. Adjacent string literals join
    // at compile time into "libjpeg.so." followed by that version.
    static const auto* lib = new fnd::LoadedLibrary("libjpeg", "graphics", {"libjpeg.so." VS_STR(JPEG_LIB_VERSION)});
    return *lib;
}

}  // namespace gfx

// Each use passes the return type, name, parameter list and argument list to VS_LOADED_FUNCTION,
// which defines the forwarder against the given library. The argument list must name the
// parameters in the same order as the parameter list.
#define VS_GIF(ret, name, params, args) VS_LOADED_FUNCTION(gfx::gifLibrary(), ret, name, params, args)
// jpeglib's jpeg_create_compress and jpeg_create_decompress are macros that call
// jpeg_CreateCompress and jpeg_CreateDecompress with the header's version and structure size,
// which is why those capitalised names are forwarded below.
#define VS_JPEG(ret, name, params, args) VS_LOADED_FUNCTION(gfx::jpegLibrary(), ret, name, params, args)

VS_GIF(GifFileType*, DGifOpen, (void* userPtr, InputFunc readFunc, int* error), (userPtr, readFunc, error))
VS_GIF(int, DGifCloseFile, (GifFileType* gif, int* error), (gif, error))
VS_GIF(int, DGifExtensionToGCB, (const size_t length, const GifByteType* extension, GraphicsControlBlock* gcb),
       (length, extension, gcb))
VS_GIF(int, DGifGetExtension, (GifFileType* gif, int* code, GifByteType** extension), (gif, code, extension))
VS_GIF(int, DGifGetExtensionNext, (GifFileType* gif, GifByteType** extension), (gif, extension))
VS_GIF(int, DGifGetImageDesc, (GifFileType* gif), (gif))
VS_GIF(int, DGifGetLine, (GifFileType* gif, GifPixelType* line, int length), (gif, line, length))
VS_GIF(int, DGifGetRecordType, (GifFileType* gif, GifRecordType* type), (gif, type))

VS_JPEG(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr* err), (err))
VS_JPEG(void, jpeg_CreateCompress, (j_compress_ptr cinfo, int version, size_t structsize), (cinfo, version, structsize))
VS_JPEG(void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize),
        (cinfo, version, structsize))
VS_JPEG(void, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
VS_JPEG(void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
VS_JPEG(void, jpeg_mem_dest, (j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize),
        (cinfo, outbuffer, outsize))
VS_JPEG(void, jpeg_mem_src, (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
        (cinfo, inbuffer, insize))
VS_JPEG(void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo))
VS_JPEG(void, jpeg_set_quality, (j_compress_ptr cinfo, int quality, boolean forceBaseline), (cinfo, quality, forceBaseline))
VS_JPEG(void, jpeg_start_compress, (j_compress_ptr cinfo, boolean writeAllTables), (cinfo, writeAllTables))
VS_JPEG(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION lines),
        (cinfo, scanlines, lines))
VS_JPEG(void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo))
VS_JPEG(int, jpeg_read_header, (j_decompress_ptr cinfo, boolean requireImage), (cinfo, requireImage))
VS_JPEG(boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
VS_JPEG(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION maxLines),
        (cinfo, scanlines, maxLines))
VS_JPEG(boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
