/*
 * Builds, once per process, a conversation holding rows of many message kinds and states:
 * pictures, short videos, voice notes in each translation state, files, a location, recall
 * notices, date separators and a message of a raw type. Remote files are put on the gallery
 * service, and own media is written under the app home. All messages are stored through the
 * message database helper, and their order in `messages` is the row order. Upload progress and the
 * playing voice row are recorded by guid for the scenes to apply to cells. The voice-download wait
 * lets queued download completions finish before a scene is drawn.
 */
#include "ChatAllTypesFixture.h"

#include <filesystem>
#include <fstream>

#include "DVMessageUtility.h"
#include "KLChatLoadManager.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "SignInFixture.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/KLFileManagerHelper.h"
#include "service/LocalService.h"
#include "service/SampleMedia.h"

namespace appgallery {

namespace {

// Sender of every incoming row, and the contact id of the conversation's peer.
constexpr int64_t kCustomer = 9;

// Guid and msgid come from the count before the push, so the first call yields "all-types-1" with
// msgid 1, the second "all-types-2" with msgid 2, and so on; every row is appended, so the call
// order is the row order.
std::shared_ptr<KLMessageItem> message(ChatAllTypes& fx, KLMessageType type, bool mine, int64_t me, double date,
                                       KLMessageStatus status = KLMessageStatusSent) {
    auto m = std::make_shared<KLMessageItem>();
    m->setGuid("all-types-" + std::to_string(fx.messages.size() + 1));
    m->setMsgid(static_cast<int64_t>(fx.messages.size() + 1));
    m->setMsgType(type);
    m->setIsMyMsg(mine);
    m->setChatId(fx.chatId);
    m->setFromId(mine ? me : kCustomer);
    m->setDate(date);
    m->setStatus(status);
    m->setIsRead(true);
    fx.messages.push_back(m);
    return m;
}

// Signs in before reading the account so outgoing rows carry its uid; with no account the uid
// falls back to 1.
ChatAllTypes make() {
    ChatAllTypes fx;
    fx.chatId = 7;
    fx.customerUid = kCustomer;
    signInFixtureInterpreter();
    auto account = KLAccountManager::currentAccount();
    const int64_t me = account ? account->uid() : 1;
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(fx.chatId);
    contact->setContactId(kCustomer);
    contact->setNickname("Alice");
    // The contact's group id is the chat id, tying the peer's nickname to this chat.
    KLContactListDBHelper::insertOrReplaceContact(contact);

    auto& files = galleryService();
    const std::string beach = files.putFile("beach.png", svc::landscapePng(1280, 720, gfx::Color::rgb(120, 190, 240), gfx::Color::rgb(230, 210, 150)));
    const std::string tower = files.putFile("tower.png", svc::landscapePng(720, 1280, gfx::Color::rgb(250, 180, 140), gfx::Color::rgb(90, 160, 110)));
    const std::string gif = files.putFile("spinner.gif", svc::spinnerGif());
    const std::string contract = files.putFile("合同.pdf", "%PDF-1.4 fixture");
    const std::string site = files.putFile("现场.jpg", svc::landscapePng(800, 600, gfx::Color::rgb(200, 220, 240), gfx::Color::rgb(150, 120, 90)));
    const std::string voice = files.putFile("voice.aac", "aac");
    // A URL on the service under a name never passed to putFile here, for a picture row with no
    // file behind it.
    const std::string missing = files.httpBase() + "/files/0000-missing.png";

    // Own media kept in the app home, as after sending from this phone.
    const std::string docs = KLFileManagerHelper::pathForDocumentsDirectory();
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(KLFileManagerHelper::imageDirectoryPathOfCurrentUser());
    std::filesystem::create_directories(KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser());
    const auto cake = svc::landscapePng(1000, 750, gfx::Color::rgb(255, 235, 240), gfx::Color::rgb(230, 150, 170));
    // If saving fails the path is empty, and the two outbox picture rows get an empty file path.
    const std::string localPicture =
        DVMessageUtility::saveImageDataName(std::vector<uint8_t>(cake.begin(), cake.end()), "outbox-cake.png").value_or("");
    const std::string localVoice = docs + "/outbox-voice.aac";
    { std::ofstream(localVoice, std::ios::binary) << "aac"; }
    const auto coverPng = svc::landscapePng(640, 360, gfx::Color::rgb(40, 60, 90), gfx::Color::rgb(80, 120, 160));
    // Covers are saved under the three video rows' file stems.
    for (const char* name : {"trip.PNG", "meeting.PNG", "demo.PNG"})
        DVMessageUtility::saveSmallImageDataName(std::vector<uint8_t>(coverPng.begin(), coverPng.end()), name);

    const double now = fnd::Clock::now();
    // Rows are 30 s apart, starting an hour before now: the row added when 9 rows exist is dated
    // now - 3600 + 270.
    auto add = [&](KLMessageType type, bool mine, KLMessageStatus status = KLMessageStatusSent) {
        return message(fx, type, mine, me, now - 3600 + fx.messages.size() * 30, status);
    };
    // A date separator is itself a stored incoming text row; its date is then overwritten, so
    // `when` need not follow the 30 s spacing.
    auto date = [&](double when) {
        auto m = add(KLMessageTypeText, false);
        m->setCategoryType(KLMessageCategoryDate);
        m->setDate(when);
    };
    // The file name is the URL's last path element, and every picture claims 300000 bytes.
    auto picture = [&](bool mine, const std::string& url, int w, int h, KLMessageStatus status = KLMessageStatusSent) {
        auto m = add(KLMessageTypeImage, mine, status);
        m->setFileurl(url);
        m->setFilename(std::filesystem::path(url).filename().string());
        m->setWidth(w);
        m->setHeight(h);
        m->setFilesize(300000);
        return m;
    };
    auto videoRow = [&](bool mine, const std::string& name, KLMessageStatus status) {
        auto m = add(KLMessageTypeShortVideo, mine, status);
        m->setFilename(name);
        m->setWidth(1280);
        m->setHeight(720);
        m->setDuration(12);
        return m;
    };
    auto voiceRow = [&](bool mine, double seconds) {
        auto m = add(KLMessageTypeVoice, mine);
        m->setDuration(seconds);
        m->setFilepath(localVoice);
        return m;
    };
    auto fileRow = [&](bool mine, const std::string& name, int64_t size, KLMessageStatus status) {
        auto m = add(KLMessageTypeFile, mine, status);
        m->setFilename(name);
        m->setFilesize(size);
        return m;
    };

    date(now - 86400 - 3600);
    add(KLMessageTypeText, false)->setContent("Hi! Here are the photos from the site visit.");
    picture(false, beach, 1280, 720);
    picture(false, tower, 720, 1280);
    add(KLMessageTypeText, true)->setContent("Thanks, they look great.");
    {
        // Sending with no URL and a local file; the 0.45 progress is keyed by this row's guid and
        // applied to its cell with no animation.
        auto m = picture(true, "", 1000, 750, KLMessageStatusSending);
        m->setFilepath(localPicture);
        m->setFilename(std::string("outbox-cake.png"));
        fx.uploadProgress[*m->guid()] = 0.45;
    }
    {
        auto m = picture(true, "", 1000, 750, KLMessageStatusQueued);
        m->setFilepath(localPicture);
        m->setFilename(std::string("outbox-cake.png"));
    }
    // Incoming picture whose URL has nothing put behind it.
    picture(false, missing, 800, 600);
    {
        auto m = picture(false, gif, 96, 96);
        m->setFilename(std::string("spinner.gif"));
        // Its content is the JSON size description made from the 96 by 96 dimensions.
        m->setContent(DVMessageUtility::imageJsonDataSizeWithWightImageHeight(96, 96));
    }
    date(now - 1800);
    videoRow(false, "trip.mp4", KLMessageStatusSent);
    videoRow(true, "meeting.mp4", KLMessageStatusQueued);
    {
        auto m = videoRow(true, "demo.mp4", KLMessageStatusSending);
        fx.uploadProgress[*m->guid()] = 0.6;
    }
    {
        auto m = voiceRow(false, 4);
        m->setIsRead(false);
    }
    // The scene starts playback on the cell of this row, when that cell is a voice cell.
    fx.playingVoiceGuid = *voiceRow(true, 17)->guid();
    {
        // A local path this code never writes, with the service URL as its source.
        auto m = voiceRow(false, 42);
        m->setFilepath(docs + "/not-yet-downloaded.aac");
        m->setFileurl(voice);
    }
    voiceRow(false, 6)->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusConverting);
    {
        auto m = voiceRow(false, 9);
        m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusShown);
        m->setVoiceTranslateText(std::string("明天下午三点在会议室见，电话 138 0013 8000"));
    }
    voiceRow(true, 3)->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFinished);
    voiceRow(false, 25)->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFailed);
    date(now - 600);
    fileRow(true, "报价单.xlsx", 48128, KLMessageStatusQueued);
    {
        auto m = fileRow(true, "会议纪要.docx", 1572864, KLMessageStatusSending);
        fx.uploadProgress[*m->guid()] = 0.35;
    }
    fileRow(false, "合同.pdf", 123456789, KLMessageStatusSent)->setFileurl(contract);
    fileRow(false, "现场.jpg", 245760, KLMessageStatusSent)->setFileurl(site);
    {
        auto m = add(KLMessageTypeLocation, false);
        m->setContent("中国国家博物馆");
        m->setFilename(std::string("北京市东城区东长安街16号"));
        m->setLongitude(116.4086);
        m->setLatitude(39.9128);
    }
    {
        auto m = add(KLMessageTypeRecalled, false);
        m->setCategoryType(KLMessageCategoryNotice);
    }
    {
        auto m = add(KLMessageTypeRecalled, true);
        m->setCategoryType(KLMessageCategoryNotice);
    }
    // A message type cast from a raw integer, with an empty JSON object as content.
    add(static_cast<KLMessageType>(77), false)->setContent("{}");
    add(KLMessageTypeText, false)->setContent("See you tomorrow!");
    // Stored only after every row is complete, in row order.
    for (const auto& m : fx.messages) KLMessageDBHelper::insertMessage(m);
    return fx;
}

}  // namespace

const ChatAllTypes& chatAllTypesFixture() {
    // The static makes make() run only on the first call; later calls return the same conversation
    // without rebuilding or storing it again.
    static ChatAllTypes fx = make();
    // Sign-in in make() happens once, so if no account is current on a later call, the interpreter
    // is signed in again.
    if (!KLAccountManager::currentAccount()) signInFixtureInterpreter();
    return fx;
}

// Waits up to 10 s for the load manager's audio list to empty.
void waitForVoiceDownloads() {
    // The finished download is posted to the main queue before it leaves the list.
    fnd::RunLoop::main().runUntil([] { return KLChatLoadManager::shared().audioList().empty(); }, 10);
    // Runs the completion that was queued before the list emptied.
    fnd::RunLoop::main().drain();
}

}  // namespace appgallery
