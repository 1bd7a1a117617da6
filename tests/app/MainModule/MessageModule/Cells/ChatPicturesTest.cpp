#include <gtest/gtest.h>

#include <string>

#include "graphics/Image.h"
#include "support/TestSupport.h"

namespace {

// Every picture the bubble, text, time and notice cells, the long-press menu, the banners
// and the recent contact row name must be in the bundle.
TEST(ChatPicturesTest, EveryNamedPictureResolves) {
    const char* names[] = {
        "icon_image_my_message_bg_normal", "icon_image_my_message_bg_high",
        "icon_image_you_message_bg_normal", "icon_image_you_message_bg_high",
        "icon_file_my_message_bg_normal", "icon_file_my_message_bg_high",
        "icon_avatar_default", "my_device_mob", "头像_讨论组", "头像_我的电脑",
        "icon_chat_message_resent_high", "icon_chat_message_resent_normal", "icon_message_cell_cancel",
        "icon_common_roundselect_normal", "icon_common_roundselect_selected",
        "icon_common_roundselect_unableSelect_unselect",
        "icon_menu_ctl_copy", "icon_menu_ctl_forward", "icon_menu_ctl_share", "icon_menu_ctl_collect",
        "icon_menu_ctl_revoke", "icon_menu_ctl_delete", "icon_menu_ctl_translate", "icon_menu_ctl_audio_back",
        "icon_menu_ctl_audio_out", "icon_menu_ctl_muti", "icon_menu_ctl_arrow_up", "icon_menu_ctl_arrow_down",
        "icon_nav_close_normal", "icon_audioPlay_status_playback_mode", "icon_audioPlay_status_playrecord_mode",
        "消息_红点", "icon_chat_remind_at_normal", "icon_chat_remind_at_high", "icon_chat_remind_at_jump",
        "icon_chat_remind_new_jump", "头像点击灰色背景_最近联系人", "icon_message_cell_redPacket_logo",
    };
    for (const char* name : names) {
        auto image = gfx::Image::named(name);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(image->size().width, 0) << name;
        EXPECT_GE(image->scale(), 2) << name;  // drawn for the phone's scale
    }
    // The bubbles stretch around their text from a 40-point picture with the tail in the caps.
    auto bubble = gfx::Image::named("icon_image_my_message_bg_normal");
    EXPECT_EQ(bubble->size(), (gfx::Size{40, 40}));
    EXPECT_EQ(gfx::Image::named("icon_menu_ctl_arrow_up")->size(), (gfx::Size{13, 6}));
}

}  // namespace
