// The message content format as every reader meets it: a text content split into its
// pieces and read for display and summaries, image and video size contents, and the
// composer's split and write-back. Texts go up to the service's own limit of one message.
#include <cstdlib>

#include "DVMessageUtility.h"
#include "FuzzSupport.h"
#include "KLMessageItem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("content");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string content(reinterpret_cast<const char*>(data), size);

    (void)DVMessageUtility::displayTextWithTextContent(content);
    (void)DVMessageUtility::contentObjects(content);
    (void)DVMessageUtility::imageJsonDataParserSize(content);
    (void)DVMessageUtility::calculateCellImageSizeWithSizeContent(content);
    (void)DVMessageUtility::calculateCellVideoSizeWithContent(content);

    for (auto type : {KLMessageTypeText, KLMessageTypeImage, KLMessageTypeShortVideo, KLMessageTypeRecalled}) {
        KLMessageItem message;
        message.setMsgType(type);
        message.setContent(content);
        (void)DVMessageUtility::displayMessageTextContent(message);
        (void)DVMessageUtility::backMessageIntroduction(message);
    }

    const auto pieces = DVMessageUtility::splitMessageContentWithInputText(gfx::AttributedString(content));
    (void)DVMessageUtility::messageContentWithSplitItems(pieces);
    return 0;
}
