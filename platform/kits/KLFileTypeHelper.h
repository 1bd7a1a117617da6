#pragma once
// The base kit's file kinds: a file name to a kind by its extension, and the icon the
// file lists and bubbles draw for a kind.
#include <cstdint>
#include <string>

#include "graphics/Image.h"

enum KLFileType : int64_t {
    KLFileTypeOther = 0,
    KLFileTypeDocument = 1,      // doc, docx, pages, rtf
    KLFileTypePicture = 2,       // png, jpg, jpeg, gif, bmp, heic, webp
    KLFileTypePdf = 3,
    KLFileTypeSpreadsheet = 4,   // xls, xlsx, csv, numbers
    KLFileTypePresentation = 5,  // ppt, pptx, key
    KLFileTypeText = 6,          // txt, md, log
    KLFileTypeArchive = 7,       // zip, rar, 7z, tar, gz
    KLFileTypeAudio = 8,         // mp3, m4a, aac, wav, amr
    KLFileTypeVideo = 9,         // mp4, mov, m4v, avi
};

class KLFileTypeHelper {
public:
    // By the extension after the last dot, in any case; KLFileTypeOther without one.
    static KLFileType matchFiletypeWithName(const std::string& name);
    // "icon_file_type_<kind>" from the bundle (the "other" icon for an unknown kind).
    static gfx::ImagePtr matchImageWithFiletype(int64_t kind);
    static std::string imageNameWithFiletype(int64_t kind);
    // The icon of the name's kind (matchFiletypeWithName, then matchImageWithFiletype).
    static gfx::ImagePtr matchImageWithName(const std::string& name);
};
