/*
 * Gives each chat cell test a shared fixture and helpers. CellTest's SetUp builds on the signed-in
 * base case, then readies the clock, the UI, the caches and a window whose root page receives
 * hosted cells; TearDown undoes this in reverse. host() places a cell as a table row and lays it
 * out, advance() moves the virtual clock and runs whatever became due, and textMessage() builds a
 * sent text message. RecordingCellDelegate turns each delegate callback into a named entry, so
 * tests can compare which reports arrived and in what order.
 */
#pragma once
// Shared set-up of the chat cell tests: signed in, the virtual clock, a key window on the
// 375 × 812 phone, empty display caches, and a gesture delegate that records each report.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "platform/ui/UiTest.h"
#include "support/StoreTestSupport.h"
#include "ui/Application.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "DVBaseMessageCell.h"
#include "DVChatMessageCellDelegate.h"
#include "DVTableViewCellUtility.h"
#include "KLChatCache.h"
#include "KLMessageItem.h"

namespace celltest {

// Stands in for the chat page as the cell's delegate; each override appends its name to reports
// and returns true.
class RecordingCellDelegate : public DVChatMessageCellDelegate {
public:
    // One entry per callback, in call order; tests clear it between steps.
    std::vector<std::string> reports;
    // Overwritten by each long-press report, so it holds the rect from the latest one for
    // comparison with the bubble frame.
    gfx::Rect longPressRect;
    bool messageCellDidClickAvatorViewChatTypeMessage(bool, int64_t, const std::shared_ptr<KLMessageItem>&) override {
        reports.push_back("avatarTap");
        return true;
    }
    bool messageCellDidLongPressAvatorViewChatType(const std::shared_ptr<KLMessageItem>&, int64_t) override {
        reports.push_back("avatarLongPress");
        return true;
    }
    bool messageCellDidSingleTapMessageCell(const std::shared_ptr<KLMessageItem>&, DVBaseMessageCell&) override {
        reports.push_back("tap");
        return true;
    }
    bool messageCellDidSingleTapApplyMessage(const std::shared_ptr<KLMessageItem>&) override {
        reports.push_back("applyTap");
        return true;
    }
    bool messageCellDidDoubleTapIsTranslate(const std::shared_ptr<KLMessageItem>&, bool isTranslate) override {
        // The translate flag chooses the entry, so a test can tell which kind of double tap
        // arrived.
        reports.push_back(isTranslate ? "doubleTapTranslate" : "doubleTap");
        return true;
    }
    bool messageCellDidLongPressIndexPathRect(DVBaseMessageCell&, const ui::IndexPath&, const gfx::Rect& rect) override {
        reports.push_back("longPress");
        longPressRect = rect;
        return true;
    }
    bool messageCellDidClickResendBtn(const std::shared_ptr<KLMessageItem>&) override {
        reports.push_back("resend");
        return true;
    }
    bool messageCellDidClicCancelBtn(const std::shared_ptr<KLMessageItem>&) override {
        reports.push_back("cancel");
        return true;
    }
};

// The row height the chat gives a text message.
inline double textRowHeight(const KLMessageItem& m, int64_t chatType) {
    return DVTableViewCellUtility::heightForRowWithMessageChatType(m, chatType);
}

class CellTest : public vs::SignedInTestCase {
protected:
    void SetUp() override {
        vs::SignedInTestCase::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        auto& c = KLChatCache::shared();
        // Emptied so nothing an earlier test stored in these caches carries into this test's
        // content or sizes.
        c.msgContentCache().removeAllObjects();
        c.applyContentCache().removeAllObjects();
        c.chatUserCache().removeAllObjects();
        c.msgSizeCache().removeAllObjects();
        page_ = std::make_shared<ui::ViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(page_);
        window_->makeKeyAndVisible();
        // Laid out now so the page's view has its frame before host() adds cells to it.
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        // Runs queued main-loop work while the window and page still exist, and only then releases
        // them and resets the UI.
        fnd::RunLoop::main().drain();
        window_.reset();
        page_.reset();
        ui::resetForTesting();
        vs::SignedInTestCase::TearDown();
    }
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        // Draining after the clock moves runs the timers and blocks that became due; for example,
        // advance(1) fires a timer set for one second.
        fnd::RunLoop::main().drain();
    }
    // A row of the chat table: the cell `height` high at the page's top 100.
    void host(const std::shared_ptr<ui::View>& cell, double height, double y = 100) {
        // 375 is the full phone width, so cell layouts are measured against the same width as on
        // the device.
        cell->setFrame({0, y, 375, height});
        page_->view()->addSubview(cell);
        window_->layoutIfNeeded();
    }
    static std::shared_ptr<KLMessageItem> textMessage(const std::string& text, bool mine, int64_t chatId = 7,
                                                      int64_t fromId = 9) {
        // Shared by every test in the binary, so each message gets its own guid: guid-1, guid-2
        // and so on.
        static int serial = 0;
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("guid-" + std::to_string(++serial));
        m->setMsgType(KLMessageTypeText);
        m->setContent(text);
        m->setIsMyMsg(mine);
        m->setChatId(chatId);
        // Own messages come from the signed-in user kUid; received ones come from fromId, which is
        // 9 unless given.
        m->setFromId(mine ? kUid : fromId);
        m->setStatus(KLMessageStatusSent);
        return m;
    }
    std::shared_ptr<ui::ViewController> page_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace celltest
