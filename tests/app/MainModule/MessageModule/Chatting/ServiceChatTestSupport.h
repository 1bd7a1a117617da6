#pragma once
// A chat screen of type `Chat` on the conversation with the local service's contact, on a
// navigation stack in the key window, settled and laid out; no IM link is signed in.
#include <memory>

#include "../../../common/ShellTestSupport.h"
#include "KLContactItem.h"
#include "ui/NavigationController.h"

namespace chattest {

template <class Chat>
class ServiceChatTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        chat_ = std::make_shared<Chat>();
        auto contact = std::make_shared<KLContactItem>();
        contact->setGroupId(msgtest::kServiceUid);
        contact->setContactId(msgtest::kServiceUid);
        chat_->configCurrentChatViewControllerChatType(contact, 1);
        nav_ = std::make_shared<ui::NavigationController>(chat_);
        showWindow(nav_);
        settle();
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        chat_.reset();
        nav_.reset();
        ShellServiceTest::TearDown();
    }

    std::shared_ptr<Chat> chat_;
    std::shared_ptr<ui::NavigationController> nav_;
};

}  // namespace chattest
