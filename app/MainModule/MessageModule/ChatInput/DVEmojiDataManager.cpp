/*
 * Loads and caches the emoji keyboard's groups and hands them to the input bar. The face group is
 * built once from two property lists, and each other fixed group is built once on first use. The
 * recent row is rebuilt from the database on a serial queue and then published on the main run
 * loop, which also updates emojiGroupArray_ and calls the stored completion.
 * emojiGroupDataByUserIDChatTypeComplete sets the group list and the completion that the two
 * update methods reuse; a completion tied to an owner is dropped once that owner is gone.
 */
#include "DVEmojiDataManager.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "KLEmojiDBHelper.h"
#include "KLLocalizedString.h"
#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

namespace {

// The recent row is padded with faces up to this many items; stored recents beyond this length are
// all kept.
constexpr size_t kRecentRowLength = 7;

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t utf8Length(unsigned char lead) {
    // Lead bytes from 0xF0 start four-byte sequences, from 0xE0 three-byte ones and from 0xC0
    // two-byte ones; continuation and ASCII bytes count as one.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The token without its first and last character: "[微笑]" gives "微笑". Counted in
// characters, so a token that does not start or end with a bracket still gives whole
// characters; a token of fewer than two characters gives nothing.
std::optional<std::string> faceNameOfToken(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const size_t first = std::min(token.size(), utf8Length(static_cast<unsigned char>(token[0])));
    size_t last = token.size() - 1;
    while (last > first && (static_cast<unsigned char>(token[last]) & 0xC0) == 0x80) --last;
    if (last < first) return std::nullopt;
    return token.substr(first, last - first);
}

// The integer value of a key text, read as a decimal number (0 when it is none).
long long keyValue(const std::string& key) { return std::strtoll(key.c_str(), nullptr, 10); }

}  // namespace

DVEmojiDataManager& DVEmojiDataManager::sharedEmojiManager() {
    // Made once as a function-local static, which the language initialises thread-safely, using
    // create's default resource folder; it lives for the rest of the program.
    static std::shared_ptr<DVEmojiDataManager> instance = create();
    return *instance;
}

std::shared_ptr<DVEmojiDataManager> DVEmojiDataManager::create(std::string resourceDir) {
    // Returned in a shared_ptr, which the async methods' shared_from_this needs.
    return std::shared_ptr<DVEmojiDataManager>(new DVEmojiDataManager(std::move(resourceDir)));
}

DVEmojiDataManager::DVEmojiDataManager(std::string resourceDir)
    : resourceDir_(std::move(resourceDir)),
      queue_(std::make_shared<fnd::SerialQueue>("com.kelvor.emoji.data.queue")) {}

DVEmojiDataManager::~DVEmojiDataManager() = default;

std::optional<std::string> DVEmojiDataManager::resourcePath(const std::string& name) const {
    // With no folder given, the main bundle is searched and may find nothing; a given folder
    // always yields a path, whether or not the file exists.
    if (resourceDir_.empty()) return fnd::Bundle::main().pathForResource(name, "plist");
    return resourceDir_ + "/" + name + ".plist";
}

// ---------------------------------------------------------------- groups

void DVEmojiDataManager::buildFaceGroup() {
    auto group = std::make_shared<DVEmojiGroup>();
    group->setType(DVEmojiGroupTypeFace);
    group->setGroupIcon(std::string("icon_chat_input_emoji_bar_face"));
    group->setGroupIconHigh(std::string("icon_chat_input_emoji_bar_face"));
    group->setGroupID(std::string("0"));

    DVEmojiList faces;
    auto faceList = resourcePath("FaceList");
    auto tokens = faceList ? fnd::PropertyList::readFile(*faceList) : std::nullopt;
    if (tokens && tokens->is_array()) {
        for (const auto& token : *tokens) {
            // Non-string tokens, and tokens that give no name, are skipped.
            if (!token.is_string()) continue;
            auto name = faceNameOfToken(token.get<std::string>());
            if (!name) continue;
            auto face = std::make_shared<DVEmoji>();
            face->setType(DVEmojiTypeFace);
            face->setGroupID(std::string("1"));
            face->setEmojiName(name);
            faces.push_back(std::move(face));
        }
    }
    group->setData(std::move(faces));

    auto emojiList = resourcePath("EmojisList");
    auto dict = emojiList ? fnd::PropertyList::readFile(*emojiList) : std::nullopt;
    std::vector<std::pair<std::string, std::string>> entries;
    if (dict && dict->is_object()) {
        for (auto it = dict->begin(); it != dict->end(); ++it) {
            if (!it.value().is_string()) continue;
            // emojiCache_ maps each key to its text. It is filled only here, so anything that
            // reads it must first call defaultFaceGroup.
            emojiCache_[it.key()] = it.value().get<std::string>();
            entries.emplace_back(it.key(), it.value().get<std::string>());
        }
    }
    // By the keys' numbers ("2" before "10"); keys of one number keep their text order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return keyValue(a.first) < keyValue(b.first); });
    // After the sort, keys that are not numbers read as 0 and head the list, so "x" comes before
    // "2".
    DVEmojiList emoji;
    for (auto& [key, text] : entries) {
        auto e = std::make_shared<DVEmoji>();
        e->setType(DVEmojiTypeEmoji);
        e->setGroupID(std::string("1"));
        e->setEmojiName(key);
        e->setEmojiPath(text);
        emoji.push_back(std::move(e));
    }
    group->setEmojiData(std::move(emoji));
    faceGroup_ = std::move(group);
}

std::shared_ptr<DVEmojiGroup> DVEmojiDataManager::defaultFaceGroup() {
    // call_once builds the group once, even when the queue and the main thread ask at the same
    // time; every later call returns that same object.
    std::call_once(faceOnce_, [this] { buildFaceGroup(); });
    return faceGroup_;
}

std::map<std::string, std::string> DVEmojiDataManager::emojiCache() {
    // Called for its side effect of filling emojiCache_ before the copy is returned.
    defaultFaceGroup();
    return emojiCache_;
}

std::shared_ptr<DVEmojiGroup> DVEmojiDataManager::defaultFunGroup() {
    std::call_once(funOnce_, [this] {
        auto group = std::make_shared<DVEmojiGroup>();
        group->setType(DVEmojiGroupTypeFun);
        group->setGroupIcon(std::string("icon_chat_input_emoji_bar_fun"));
        group->setGroupIconHigh(std::string("icon_chat_input_emoji_bar_fun"));
        group->setGroupID(std::string("2"));
        static const char* const kTitles[] = {"剪刀石头布", "1点",     "单身活动", "周末活动",
                                              "情侣约会",   "谁做家务", "罚酒游戏", "大冒险游戏"};
        DVEmojiList items;
        int place = 0;
        for (const char* title : kTitles) {
            auto e = std::make_shared<DVEmoji>();
            e->setType(DVEmojiTypeFun);
            e->setGroupID(std::string("3"));
            e->setEmojiName(std::string(title));
            e->setEmojiPath(fnd::Bundle::main().pathForResource(title, "png"));
            // IDs run from "1" to "8" in the order of the titles.
            e->setEmojiID(std::to_string(++place));
            items.push_back(std::move(e));
        }
        group->setData(std::move(items));
        funGroup_ = std::move(group);
    });
    return funGroup_;
}

std::shared_ptr<DVEmojiGroup> DVEmojiDataManager::autoMonkeyGroup() {
    std::call_once(monkeyOnce_, [this] {
        auto group = std::make_shared<DVEmojiGroup>();
        group->setType(DVEmojiGroupTypeMonkey);
        group->setGroupIcon(std::string("icon_chat_input_emoji_bar_monkey"));
        group->setGroupIconHigh(std::string("icon_chat_input_emoji_bar_monkey"));
        group->setGroupID(std::string("2"));
        // No items are set on this group.
        monkeyGroup_ = std::move(group);
    });
    return monkeyGroup_;
}

std::shared_ptr<DVEmojiGroup> DVEmojiDataManager::configCollectEmojiGroup() {
    // Built anew on every call, unlike the groups above.
    auto group = std::make_shared<DVEmojiGroup>();
    group->setType(DVEmojiGroupTypeCollect);
    group->setGroupIcon(std::string("icon_chat_input_emoji_bar_collect"));
    group->setGroupIconHigh(std::string("icon_chat_input_emoji_bar_collect"));
    group->setGroupID(std::string("3"));
    auto add = std::make_shared<DVEmoji>();
    add->setType(DVEmojiTypeCollectAdd);
    add->setGroupID(std::string("0"));
    // No store of collected pictures exists, so the add button stands alone.
    group->setData({add});
    return group;
}

// ---------------------------------------------------------------- recent row

DVEmojiList DVEmojiDataManager::buildRecentRow() {
    // Ensures emojiCache_ is filled before the lookups below.
    auto faces = defaultFaceGroup();
    const DVEmojiList rows = KLEmojiDBHelper::selectRecentEmojis();
    DVEmojiList row;
    for (const auto& r : rows) {
        if (r->type() == DVEmojiTypeEmoji) {
            std::optional<std::string> text;
            if (r->emojiName()) {
                auto it = emojiCache_.find(*r->emojiName());
                if (it != emojiCache_.end()) text = it->second;
            }
            // An emoji recent whose name is missing from the cache gets its path cleared rather
            // than left as stored.
            r->setEmojiPath(text);
        }
        row.push_back(r);
    }
    // Faces pad the row, skipping any whose name a stored recent already has: with 3 recents, up
    // to 4 faces follow; with 7 or more, none do.
    for (const auto& face : faces->data()) {
        if (row.size() >= kRecentRowLength) break;
        const bool stored = std::any_of(rows.begin(), rows.end(),
                                        [&](const auto& r) { return r->emojiName() == face->emojiName(); });
        if (!stored) row.push_back(face);
    }
    return row;
}

void DVEmojiDataManager::publishRecentRow(DVEmojiList row) { defaultFaceGroup()->setRecentData(std::move(row)); }

void DVEmojiDataManager::callStoredCompletion() {
    if (!complete_) return;
    // An owner is recorded only when one was bound, so an unowned completion is never dropped
    // here.
    if (completeOwner_ && completeOwner_->expired()) {
        // The screen that asked has gone: drop what its completion holds.
        complete_ = nullptr;
        completeOwner_.reset();
        return;
    }
    Completion complete = complete_;  // the completion may replace the stored one
    complete(emojiGroupArray_);
}

void DVEmojiDataManager::emojiGroupDataByUserIDChatTypeComplete(const std::string& userID, int64_t chatType,
                                                               Completion complete, std::weak_ptr<const void> owner) {
    userID_ = userID;
    chatType_ = chatType;
    // Kept for later updateRecentEmoji and updateCollectEmoji calls. The build below uses its own
    // copy, so a later call that replaces this one does not change whom this build replies to.
    complete_ = complete;
    // A weak pointer that was never bound shares no owner with an empty one.
    const std::weak_ptr<const void> none;
    // The comparison is by control block, so an owner bound to an object that has since died still
    // counts as owned, is found expired and gets no reply.
    const bool owned = owner.owner_before(none) || none.owner_before(owner);
    completeOwner_ = owned ? std::optional<std::weak_ptr<const void>>(owner) : std::nullopt;
    auto self = shared_from_this();
    queue_->async([self, complete = std::move(complete), owner = completeOwner_]() mutable {
        auto face = self->defaultFaceGroup();
        DVEmojiList row = self->buildRecentRow();
        fnd::RunLoop::main().post([self = std::move(self), face = std::move(face), row = std::move(row),
                                   complete = std::move(complete), owner = std::move(owner)]() mutable {
            self->publishRecentRow(std::move(row));
            // Every such call resets the list to just the face group.
            self->emojiGroupArray_ = DVEmojiGroupList{face};
            // An expired owner skips the reply, but the row and the group list are still
            // published.
            if (!complete || (owner && owner->expired())) return;
            complete(self->emojiGroupArray_);
        });
    });
}

void DVEmojiDataManager::updateRecentEmoji() {
    auto self = shared_from_this();
    queue_->async([self]() mutable {
        DVEmojiList row = self->buildRecentRow();
        fnd::RunLoop::main().post([self = std::move(self), row = std::move(row)]() mutable {
            self->publishRecentRow(std::move(row));
            // Before the first full request the list is empty and stays empty; after it, the first
            // group is set to the face group again.
            if (!self->emojiGroupArray_.empty()) {
                DVEmojiGroupList groups = self->emojiGroupArray_;
                groups.front() = self->defaultFaceGroup();
                self->emojiGroupArray_ = std::move(groups);
            }
            self->callStoredCompletion();
        });
    });
}

void DVEmojiDataManager::updateCollectEmoji() {
    auto self = shared_from_this();
    queue_->async([self]() mutable {
        auto collect = self->configCollectEmojiGroup();
        fnd::RunLoop::main().post([self = std::move(self), collect = std::move(collect)] {
            DVEmojiGroupList groups = self->emojiGroupArray_;
            // The last group of the list is replaced by a freshly built collect group; an empty
            // list stays empty.
            if (!groups.empty()) groups.back() = collect;
            self->emojiGroupArray_ = std::move(groups);
            self->callStoredCompletion();
        });
    });
}

std::shared_ptr<DVEmojiGroup> DVEmojiDataManager::configPrivateCircleEmojiData() {
    auto face = defaultFaceGroup();
    // Runs on the caller's thread, not the queue, and publishes at once.
    publishRecentRow(buildRecentRow());
    return face;
}

// Posts that finished builds made to the main run loop are outside the queue, so they may still be
// pending after this returns.
void DVEmojiDataManager::waitForBuilds() { queue_->waitIdle(); }

// ---------------------------------------------------------------- more-menu

void DVEmojiDataManager::configMoreMenuViewDataSourceIsStaff(int64_t chatType, bool isStaff) {
    (void)chatType;
    (void)isStaff;
    // chatType and isStaff are ignored: the same four items are always set, and their type numbers
    // are not in display order (image 0, camera 2, file 1, location 3).
    moreMenuDataSource_ = {
        DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(0, KLLocalizedString("图片"), "icon_chatting_more_image_normal",
                                                                "icon_chatting_more_image_high"),
        DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(2, KLLocalizedString("拍摄"), "icon_chatting_more_camera_normal",
                                                                "icon_chatting_more_camera_high"),
        DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(1, KLLocalizedString("文件"), "icon_chatting_more_file_normal",
                                                                "icon_chatting_more_file_high"),
        DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(3, KLLocalizedString("位置"),
                                                                "icon_chatting_more_location_normal",
                                                                "icon_chatting_more_location_high"),
    };
}
