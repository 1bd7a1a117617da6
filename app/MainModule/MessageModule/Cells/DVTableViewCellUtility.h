#pragma once
// Which bubble cell draws a message, how high its row is, and the size and state texts of
// a file message. The heights repeat the insets the cells lay out (bubble 8 below the row
// top, or 26 for someone else's message in a group chat, and 12 above the row bottom), so
// a change to a cell's layout must be made here too.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DVBaseMessageCell;
class KLMessageItem;

namespace ui {
class TableView;
struct IndexPath;
}

class DVTableViewCellUtility {
public:
    // The cell class (and reuse identifier) of a message by its type; "DVBaseMessageCell"
    // for a type no bubble draws.
    static std::string cellIdentifierWithMessage(const KLMessageItem& message);
    // A cell of that class from the table's pool, else a new one; not yet bound. The index
    // path is not used (a row of any height may reuse it).
    static std::shared_ptr<DVBaseMessageCell> dequeueReusableDVMessageCellWithMessageForIndexPathTableView(
        const KLMessageItem& message, const ui::IndexPath& indexPath, ui::TableView& tableView);
    // A new cell of the class for an identifier made by cellIdentifierWithMessage.
    static std::shared_ptr<DVBaseMessageCell> makeCellWithIdentifier(const std::string& identifier);
    static double heightForRowWithMessageChatType(const KLMessageItem& message, int64_t chatType);
    static std::string translateDisplayFileSize(int64_t bytes);
    static std::optional<std::string> backtrackFileSendState(const KLMessageItem& message);
};
