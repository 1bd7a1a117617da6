// One pushed text through the incoming parser, as the link hands it over: parsed, stored
// with its conversation row and announced, on the parser's own queue.
#include "FuzzSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLFaceTimeManager.h"
#include "KLMessageParserManager.h"
#include "foundation/Queue.h"

namespace {
std::shared_ptr<KLMessageParserManager> gParser;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("push");
    auto account = std::make_shared<KLAccount>();
    account->setUid(34);
    KLAccountManager::sharedAccountManager().setAccount(account);
    // Call signals reach the call screens as they do in the app.
    KLFaceTimeManager::installCallSignalHandler();
    gParser = KLMessageParserManager::create();
    gParser->setParseInterval(0);
    gParser->updateParserState(KLMessageParserStateRunning);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gParser->receivedOnlineMessage(std::string(reinterpret_cast<const char*>(data), size));
    // The drain runs on the parser queue; once a task queued behind it has run, so has it.
    KLMessageParserManager::parserQueue().sync([] {});
    KLMessageParserManager::parserQueue().sync([] {});
    // Announcements and call signals go to the main thread.
    fnd::RunLoop::main().runUntilIdle();
    return 0;
}
