// Voice messages on the chat screen: playing one or the run of unplayed received ones,
// voice-to-text with its first-use notice, downloaded voice files, and the earpiece switch.
#include <filesystem>
#include <system_error>

#include "DVMT_BaseChatController.h"
#include "DVMessageInputView.h"
#include "DVMessageOfVoiceCell.h"
#include "KLAudioItem.h"
#include "KLAudioPlayer.h"
#include "KLChatLoadManager.h"
#include "KLLocalizedString.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLScreenMetrics.h"
#include "KLVoicePlayModeRemindView.h"
#include "KLVoiceTranslateManager.h"
#include "foundation/UserDefaults.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/Alert.h"
#include "ui/Screen.h"

namespace {

using MessagePtr = std::shared_ptr<KLMessageItem>;

// True only for a non-empty path naming an existing regular file. Filesystem errors count as
// absent instead of throwing.
bool hasLocalFile(const KLMessageItem& m) {
    std::error_code ec;
    auto path = m.filepath();
    return path && !path->empty() && std::filesystem::is_regular_file(*path, ec);
}

bool isVoiceRow(const KLMessageItem& m) {
    return m.categoryType() == KLMessageCategoryMessage && m.msgType() == KLMessageTypeVoice;
}

// A received voice not yet played.
bool isUnplayedReceivedVoice(const KLMessageItem& m) { return isVoiceRow(m) && !m.isMyMsg() && !m.isRead(); }

bool sameGuid(const KLMessageItem& m, const std::optional<std::string>& guid) {
    return guid && !guid->empty() && m.guid() == guid;
}

// Turns a member handler into the player's callback and reorders the arguments from (finish,
// status, item) to (status, item, finish). The screen is held weakly, so a callback after the
// screen is gone does nothing.
template <typename Screen>
KLAudioStatusHandler handlerOf(const std::shared_ptr<Screen>& screen,
                               void (Screen::*handle)(int64_t, const std::shared_ptr<KLAudioItem>&, bool)) {
    std::weak_ptr<Screen> weak = screen;
    return [weak, handle](bool finish, int64_t status, const std::shared_ptr<KLAudioItem>& item) {
        if (auto s = weak.lock()) ((*s).*handle)(status, item, finish);
    };
}

}  // namespace

// Created on first use and kept for the screen's life.
const std::shared_ptr<KLVoiceTranslateManager>& DVMT_BaseChatController::voiceTranslateManager() {
    if (!voiceTranslateManager_) voiceTranslateManager_ = std::make_shared<KLVoiceTranslateManager>();
    return voiceTranslateManager_;
}

// ---------------------------------------------------------------------------------------
// Playback

bool DVMT_BaseChatController::cellGesturePlayVoiceOfMessageCell(DVMessageOfVoiceCell& cell) {
    auto message = cell.message();
    if (!message) return true;
    auto& table = messageTableView();
    auto found = table ? table->indexPathForCell(cell) : std::nullopt;
    // The table's own index path is preferred. The cell's stored one is used when the table does
    // not hold the cell.
    const ui::IndexPath indexPath = found.value_or(cell.msgIndexPath());

    // A voice with no local file but a download URL is only handed to the loader here, and nothing
    // plays. updateTheVoice later swaps the downloaded message into the row.
    if (!hasLocalFile(*message) && message->fileurl() && !message->fileurl()->empty()) {
        KLChatLoadManager::shared().loadAudioMessage(message);
        return true;
    }
    const auto playing = KLAudioPlayer::audioPlayerCurrentID();
    // Tapping the voice that is playing acts as stop.
    if (playing && message->guid() && *playing == *message->guid()) {
        KLAudioPlayer::stopAudio();
        return true;
    }
    // Any other playback is stopped and the previously playing cell reset before a new start.
    KLAudioPlayer::stopAudio();
    if (auto voice = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(currentCell)) voice->stopPlayAudio();
    currentCell.reset();

    auto me = self();
    // Own voices and voices already played are played alone.
    if (message->isMyMsg() || isVoiceRead(*message)) {
        KLAudioPlayer::playAudioWithAudioCallbackHandle(KLAudioItem::factoryAudioWithMessage(*message),
                                                        handlerOf(me, &DVMT_BaseChatController::manualAudioPlayWithStatusAudioFinish));
        return true;
    }
    // The tapped voice and every later unplayed received voice, whatever lies between.
    std::vector<std::shared_ptr<KLAudioItem>> list;
    bool started = false;
    // Builds the list from a copy of the array. Example: rows A (tapped, unplayed), B (text), C
    // (own voice), D (unplayed) give A and D. If the tapped guid is not found, the list stays
    // empty and nothing plays.
    const auto rows = messageArray;
    for (const auto& row : rows) {
        if (!row || row->categoryType() != KLMessageCategoryMessage) continue;
        if (!started) {
            if (!sameGuid(*row, message->guid())) continue;
            started = true;
        }
        if (isUnplayedReceivedVoice(*row)) list.push_back(KLAudioItem::factoryAudioWithMessage(*row));
    }
    if (!list.empty())
        KLAudioPlayer::playAudiosWithListCallbackHandle(list,
                                                        handlerOf(me, &DVMT_BaseChatController::aotoAudioPlayWithStatusAudioFinish));
    // The tapped row is marked read whether or not the list found it.
    readMessageIndex(message, indexPath);
    return true;
}

void DVMT_BaseChatController::manualAudioPlayWithStatusAudioFinish(int64_t status,
                                                                   const std::shared_ptr<KLAudioItem>& audio, bool) {
    if (!audio) return;
    auto& table = messageTableView();
    // Status 0 is handled as a start: the row is found by guid and its visible cell begins its
    // playing state. Any other status stops the current cell only if that cell holds this audio.
    if (status == 0) {
        const int64_t index = searchMessageIndexWithGuid(audio->guid);
        if (index >= 0 && table) {
            const ui::IndexPath path{0, index};
            auto cell = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(table->cellForRow(path));
            if (cell) {
                auto message = cell->message();
                // A received voice whose file is on disk is marked read, and its cell is
                // reconfigured with the updated message.
                if (message && !message->isMyMsg() && hasLocalFile(*message)) {
                    readMessageIndex(message, path);
                    messageArray[static_cast<size_t>(index)] = message;
                    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(message, path, chatType(), isEditingState);
                }
                cell->startPlayAudio();
                currentCell = cell;
            }
        }
    } else if (auto voice = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(currentCell);
               voice && voice->message() && voice->message()->guid() == audio->guid) {
        voice->stopPlayAudio();
        currentCell.reset();
    }
    // The unread-voice top cell is recomputed after every callback.
    calcuteCurrentUnReadTopAudioCell();
}

void DVMT_BaseChatController::aotoAudioPlayWithStatusAudioFinish(int64_t status,
                                                                 const std::shared_ptr<KLAudioItem>& audio, bool finish) {
    if (!audio) return;
    auto& table = messageTableView();
    // Each list item is marked read as it starts, even when its cell is off screen. Statuses 1 and
    // 2 stop the cell playing that item. Other statuses are left alone.
    if (status == 0) {
        const int64_t index = searchMessageIndexWithGuid(audio->guid);
        if (index >= 0) {
            const ui::IndexPath path{0, index};
            auto message = messageArray[static_cast<size_t>(index)];
            readMessageIndex(message, path);
            auto cell = table ? std::dynamic_pointer_cast<DVMessageOfVoiceCell>(table->cellForRow(path)) : nullptr;
            if (cell) {
                cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(message, path, chatType(), isEditingState);
                cell->startPlayAudio();
                currentCell = cell;
            }
        }
        calcuteCurrentUnReadTopAudioCell();
        return;
    }
    if (status == 1 || status == 2) {
        if (auto voice = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(currentCell);
            voice && voice->message() && voice->message()->guid() == audio->guid) {
            voice->stopPlayAudio();
            currentCell.reset();
        }
        // The unread top cell is recomputed here only when the player reports that the whole list
        // finished.
        if (finish) calcuteCurrentUnReadTopAudioCell();
    }
    // A file the player could not open: it goes on with the next item by itself.
}

void DVMT_BaseChatController::updateTheVoice(const fnd::Notification& note) {
    // Only the first voice row with that guid is swapped for the downloaded copy. Its read and
    // viewed flags are carried over so the download does not reset them, and only a visible cell
    // is reconfigured.
    auto downloaded = std::static_pointer_cast<KLMessageItem>(note.object);
    if (!downloaded || !downloaded->guid()) return;
    for (size_t i = 0; i < messageArray.size(); ++i) {
        const auto& row = messageArray[i];
        if (!row || !isVoiceRow(*row) || !sameGuid(*row, downloaded->guid())) continue;
        downloaded->setIsRead(row->isRead());
        downloaded->setViewed(row->viewed());
        messageArray[i] = downloaded;
        const ui::IndexPath path{0, static_cast<int64_t>(i)};
        auto& table = messageTableView();
        if (auto cell = table ? std::dynamic_pointer_cast<DVMessageOfVoiceCell>(table->cellForRow(path)) : nullptr)
            cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(downloaded, path, chatType(), isEditingState);
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Voice-to-text

void DVMT_BaseChatController::operationTranslateVoice() {
    resetInputView();
    // Reads the selection each time it is called. The alert action calls it again on confirmation,
    // so it uses whatever row is selected then.
    auto selectedMessage = [this]() -> MessagePtr {
        auto selected = menuControllerSelectedIndexPath();
        if (!selected || selected->row < 0 || selected->row >= static_cast<int64_t>(messageArray.size())) return nullptr;
        return messageArray[static_cast<size_t>(selected->row)];
    };
    auto message = selectedMessage();
    if (!message) return;
    auto& defaults = fnd::UserDefaults::standard();
    // The first-use notice appears until it is confirmed once. Confirming writes and synchronizes
    // the flag, and later requests translate at once.
    if (defaults.boolForKey(kTranslateAlertShownKey)) {
        beginTranslateVoiceWithMessage(message);
        calcuteCurrentUnReadTopAudioCell();
        return;
    }
    auto alert = factoryCommonAlertCtl(KLLocalizedString(kTranslateAlertText));
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    auto ok = ui::AlertAction::create(KLLocalizedString("我知道了"), ui::AlertActionStyle::Default,
                                      [weak, selectedMessage](ui::AlertAction&) {
                                          auto screen = weak.lock();
                                          if (!screen) return;
                                          if (auto m = selectedMessage()) {
                                              screen->beginTranslateVoiceWithMessage(m);
                                              screen->calcuteCurrentUnReadTopAudioCell();
                                          }
                                          auto& d = fnd::UserDefaults::standard();
                                          d.setBool(kTranslateAlertShownKey, true);
                                          d.synchronize();
                                      });
    ok->setTitleColor(gfx::colorWithHexString("5B6A91"));
    ok->setTitleFont(gfx::Font::boldSystemFont(16));
    alert->addAction(ok);
    present(alert, true);
}

bool DVMT_BaseChatController::messageCellDidClickTranslateAudioMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message) return true;
    beginTranslateVoiceWithMessage(message);
    calcuteCurrentUnReadTopAudioCell();
    return true;
}

// Retries the row selected for the menu, not the message passed in.
bool DVMT_BaseChatController::messageCellDidRetryTranslate(const std::shared_ptr<KLMessageItem>&) {
    auto selected = menuControllerSelectedIndexPath();
    if (!selected || selected->row < 0 || selected->row >= static_cast<int64_t>(messageArray.size())) return true;
    beginTranslateVoiceWithMessage(messageArray[static_cast<size_t>(selected->row)]);
    calcuteCurrentUnReadTopAudioCell();
    return true;
}

void DVMT_BaseChatController::beginTranslateVoiceWithMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message || !isVoiceRow(*message)) return;
    // A voice already translated only shows its text again, with no new request. The row is
    // reloaded and scrolled into view, and the selected index path is used when the guid is not in
    // the array.
    if (message->voiceTranslateText() && !message->voiceTranslateText()->empty()) {
        message->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusShown);
        const int64_t index = searchMessageIndexWithGuid(message->guid());
        auto selected = menuControllerSelectedIndexPath();
        const int64_t row = index >= 0 ? index : (selected ? selected->row : -1);
        auto& table = messageTableView();
        if (row >= 0 && table && row < table->numberOfRowsInSection(0)) table->reloadRows({ui::IndexPath{0, row}});
        bringTranslatedRowIntoView(row);
        return;
    }
    std::vector<std::shared_ptr<KLAudioItem>> list;
    if (message->isMyMsg() || isVoiceRead(*message)) {
        list.push_back(KLAudioItem::factoryAudioWithMessage(*message));
    } else {
        // The tapped voice and the unplayed received voices right after it.
        bool started = false;
        const auto rows = messageArray;
        for (const auto& row : rows) {
            if (!row || row->categoryType() != KLMessageCategoryMessage) continue;
            if (!started) {
                if (!sameGuid(*row, message->guid())) continue;
                started = true;
                list.push_back(KLAudioItem::factoryAudioWithMessage(*row));
                continue;
            }
            // Unlike playback, this run stops at the first row that is not an unplayed received
            // voice. Example: A (tapped), D (unplayed), a text, E (unplayed) give A and D only.
            if (!isUnplayedReceivedVoice(*row)) break;
            list.push_back(KLAudioItem::factoryAudioWithMessage(*row));
        }
    }
    if (list.empty()) return;
    voiceTranslateManager()->translateVoiceWithListCallbackHandle(
        list, handlerOf(self(), &DVMT_BaseChatController::aotoTranslateVoiceWithStatusAudioFinish));
}

// Applies `change` in place to the row with that guid, then reloads that row if the table has it.
// Returns false when the guid is not in the array or the row is null, so callers skip the rest.
bool DVMT_BaseChatController::updateVoiceRow(const std::string& guid,
                                             const std::function<void(KLMessageItem&, const ui::IndexPath&)>& change) {
    const int64_t index = searchMessageIndexWithGuid(guid);
    if (index < 0 || index >= static_cast<int64_t>(messageArray.size())) return false;
    auto message = messageArray[static_cast<size_t>(index)];
    if (!message) return false;
    const ui::IndexPath path{0, index};
    change(*message, path);
    messageArray[static_cast<size_t>(index)] = message;
    auto& table = messageTableView();
    if (table && index < table->numberOfRowsInSection(0)) table->reloadRows({path});
    return true;
}

void DVMT_BaseChatController::aotoTranslateVoiceWithStatusAudioFinish(int64_t status,
                                                                      const std::shared_ptr<KLAudioItem>& audio,
                                                                      bool finish) {
    if (!audio) return;
    bool shown = false;
    int64_t row = -1;
    const bool found = updateVoiceRow(audio->guid, [&](KLMessageItem& message, const ui::IndexPath& path) {
        row = path.row;
        // Status 0 marks converting. Status 1 stores the result and saves it, with an empty text
        // becoming Finished rather than Shown. Status 2 resets to none and 3 marks failed. Only 0
        // and 1 bring the row into view.
        switch (status) {
        case 0:
            message.setVoiceTranslateStatus(DVVoiceMessageTranslateStatusConverting);
            shown = true;
            break;
        case 1: {
            if (!message.isMyMsg() && !message.isRead())
                readMessageIndex(messageArray[static_cast<size_t>(path.row)], path);
            message.setVoiceTranslateText(audio->translateText);
            message.setVoiceTranslateStatus(audio->translateText.empty() ? DVVoiceMessageTranslateStatusFinished
                                                                        : DVVoiceMessageTranslateStatusShown);
            KLMessageDBHelper::updateVoiceTranslateText(messageArray[static_cast<size_t>(path.row)]);
            shown = true;
            break;
        }
        case 2:
            message.setVoiceTranslateStatus(DVVoiceMessageTranslateStatusNone);
            break;
        case 3:
            message.setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFailed);
            break;
        default:
            break;
        }
    });
    if (!found) return;
    if (shown) bringTranslatedRowIntoView(row);
    if (finish) calcuteCurrentUnReadTopAudioCell();
}

void DVMT_BaseChatController::bringTranslatedRowIntoView(int64_t row) {
    auto& table = messageTableView();
    if (row < 0 || !table || row >= table->numberOfRowsInSection(0)) return;
    // The last row is always scrolled. Any other visible row is scrolled only when its bottom, in
    // the screen's view, passes a limit: screen height, less the status bar, less 34 with a bottom
    // safe area, less 53, less 40 more when the bar's top menu shows. Example: 812 − 44 − 34 − 53
    // = 681.
    bool due = row == static_cast<int64_t>(messageArray.size()) - 1;
    if (!due) {
        auto cell = table->cellForRow(ui::IndexPath{0, row});
        if (cell) {
            const gfx::Rect inView = cell->convertRectTo(cell->bounds(), view().get());
            auto bar = messageInputView();
            const double limit = ui::Screen::main().bounds().height() - KLStatusBarHeight() -
                                 (KLHasBottomSafeArea() ? 34 : 0) - 53 - (bar && bar->topMenuDisplay() ? 40 : 0);
            due = inView.maxY() > limit;
        }
    }
    if (!due) return;
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    // Cancelling first leaves only the newest request pending, so quick successive results scroll
    // once. The row is checked again when the delay runs, since rows may have changed by then.
    delayedCalls().cancel(kBringIntoViewCall);
    delayedCalls().perform(kBringIntoViewCall, kBringIntoViewDelay, [weak, row] {
        auto screen = weak.lock();
        if (!screen || !screen->messageTableView() || row >= screen->messageTableView()->numberOfRowsInSection(0)) return;
        screen->messageTableView()->scrollToRow(ui::IndexPath{0, row}, ui::TableViewScrollPosition::Bottom, true);
    });
}

// ---------------------------------------------------------------------------------------
// Earpiece and speaker

void DVMT_BaseChatController::operationChangeVoicePlayType() {
    auto& defaults = fnd::UserDefaults::standard();
    // Flips the stored earpiece flag that menuItemTypesForMessage also reads, shows a banner for
    // the new mode, then synchronizes the defaults.
    const bool earpiece = !defaults.boolForKey(KLAudioPlayer::kPlayStateKey);
    defaults.setBool(KLAudioPlayer::kPlayStateKey, earpiece);
    auto banner = earpiece ? KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playrecord_mode",
                                                                          KLLocalizedString("当前为听筒播放模式"))
                           : KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playback_mode",
                                                                          KLLocalizedString("当前为扬声器播放模式"));
    banner->showWithSuperViewDuration(view(), kPlayModeBannerDuration);
    defaults.synchronize();
}
