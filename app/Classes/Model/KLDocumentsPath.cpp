/*
 * Converts document paths between a home-relative stored form and an absolute form under the
 * current home folder.
 */
#include "KLDocumentsPath.h"

#include "foundation/AppHome.h"

namespace KLDocumentsPath {

namespace {
constexpr const char* kDocuments = "/Documents";
}

std::optional<std::string> storedForm(std::optional<std::string> path) {
    if (!path) return path;
    // Cuts at the first match: "/x/Documents/a/Documents/b" keeps "/Documents/a/Documents/b".
    auto pos = path->find(kDocuments);
    if (pos == std::string::npos) return path;
    return path->substr(pos);
}

std::optional<std::string> resolvedForm(const std::optional<std::string>& stored) {
    if (!stored || stored->rfind(kDocuments, 0) != 0) return stored;
    return fnd::AppHome::root() + *stored;
}

}  // namespace KLDocumentsPath
