/*
 * Maps a file name to a KLFileType by the extension after its last dot, using a fixed table. It
 * also maps a kind number to the bundle icon "icon_file_type_<n>", so names and kinds share one
 * icon lookup.
 */
#include "KLFileTypeHelper.h"

#include <cctype>
#include <unordered_map>

KLFileType KLFileTypeHelper::matchFiletypeWithName(const std::string& name) {
    // Built once on the first call; an extension missing from this table is KLFileTypeOther.
    static const std::unordered_map<std::string, KLFileType> kinds = {
        {"doc", KLFileTypeDocument},  {"docx", KLFileTypeDocument},     {"pages", KLFileTypeDocument},
        {"rtf", KLFileTypeDocument},  {"png", KLFileTypePicture},       {"jpg", KLFileTypePicture},
        {"jpeg", KLFileTypePicture},  {"gif", KLFileTypePicture},       {"bmp", KLFileTypePicture},
        {"heic", KLFileTypePicture},  {"webp", KLFileTypePicture},      {"pdf", KLFileTypePdf},
        {"xls", KLFileTypeSpreadsheet}, {"xlsx", KLFileTypeSpreadsheet}, {"csv", KLFileTypeSpreadsheet},
        {"numbers", KLFileTypeSpreadsheet}, {"ppt", KLFileTypePresentation}, {"pptx", KLFileTypePresentation},
        {"key", KLFileTypePresentation}, {"txt", KLFileTypeText},       {"md", KLFileTypeText},
        {"log", KLFileTypeText},      {"zip", KLFileTypeArchive},       {"rar", KLFileTypeArchive},
        {"7z", KLFileTypeArchive},    {"tar", KLFileTypeArchive},       {"gz", KLFileTypeArchive},
        {"mp3", KLFileTypeAudio},     {"m4a", KLFileTypeAudio},         {"aac", KLFileTypeAudio},
        {"wav", KLFileTypeAudio},     {"amr", KLFileTypeAudio},         {"mp4", KLFileTypeVideo},
        {"mov", KLFileTypeVideo},     {"m4v", KLFileTypeVideo},         {"avi", KLFileTypeVideo},
    };
    const auto dot = name.find_last_of('.');
    // "notes" and "report." give Other; ".pdf" gives "pdf"; "a.tar.gz" uses only "gz".
    if (dot == std::string::npos || dot + 1 >= name.size()) return KLFileTypeOther;
    std::string ext = name.substr(dot + 1);
    // Lowercased byte by byte, so "Photo.JPG" matches "jpg".
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = kinds.find(ext);
    return it == kinds.end() ? KLFileTypeOther : it->second;
}

std::string KLFileTypeHelper::imageNameWithFiletype(int64_t kind) {
    // Kinds outside 0 to 9 fall back to 0: for example, 12 gives "icon_file_type_0".
    if (kind < KLFileTypeOther || kind > KLFileTypeVideo) kind = KLFileTypeOther;
    return "icon_file_type_" + std::to_string(kind);
}

gfx::ImagePtr KLFileTypeHelper::matchImageWithFiletype(int64_t kind) { return gfx::Image::named(imageNameWithFiletype(kind)); }

gfx::ImagePtr KLFileTypeHelper::matchImageWithName(const std::string& name) {
    return matchImageWithFiletype(matchFiletypeWithName(name));
}
