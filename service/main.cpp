// vesparin-service: the local stand-in service on its own (loopback only).
//   vesparin-service [--port N] [--control-token T] [--data DIR] [--no-chat-all-types]
// With --data the service keeps its users, sessions, conversations and files in DIR
// (created when missing): started again on the same folder it goes on where it stopped.
// The control API's token is printed once at start; scripts present it as
// "Authorization: Bearer <token>".
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


#include "service/AccountHandlers.h"
#include "service/ChatAllTypes.h"
#include "service/LocalService.h"
#include "service/CallHandlers.h"
#include "service/MessageHandlers.h"
#include "service/SendHandlers.h"
#include "foundation/ProgramEnd.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    svc::LocalService::Options opt;
    bool chatAllTypes = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "vesparin-service: bad port '%s'\n", argv[i]);
                return 2;
            }
            opt.port = static_cast<uint16_t>(p);
        } else if (a == "--control-token" && i + 1 < argc) {
            opt.controlToken = argv[++i];
            if (opt.controlToken.size() < 16) {
                std::fprintf(stderr, "vesparin-service: the control token needs at least 16 characters\n");
                return 2;
            }
        } else if (a == "--data" && i + 1 < argc) {
            opt.dataDir = argv[++i];
            if (opt.dataDir.empty()) {
                std::fprintf(stderr, "vesparin-service: --data needs a folder\n");
                return 2;
            }
        } else if (a == "--no-chat-all-types") {
            chatAllTypes = false;
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: vesparin-service [--port N] [--control-token T] [--data DIR] [--no-chat-all-types]\n"
                        "  --port N            0 or none: any free port\n"
                        "  --control-token T   the control API's secret (default: a new random one)\n"
                        "  --data DIR          keep users, sessions, conversations and files in DIR\n"
                        "                      (default: none, everything ends with the process)\n"
                        "  --no-chat-all-types do not keep the conversation with one message of every\n"
                        "                      kind from each user's service contact\n");
            return 0;
        } else {
            std::fprintf(stderr, "vesparin-service: unknown argument '%s'\n", a.c_str());
            return 2;
        }
    }
    // The stop signals stay blocked (in the network thread too, which inherits the mask)
    // except inside sigsuspend, so none slips in between the check and the wait.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sigset_t stopSet, waitSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSet, &waitSet);
    sigdelset(&waitSet, SIGINT);
    sigdelset(&waitSet, SIGTERM);

    svc::LocalService service(opt);
    if (!service.start()) {
        if (!service.dataError().empty())
            std::fprintf(stderr, "vesparin-service: %s\n", service.dataError().c_str());
        else
            std::fprintf(stderr, "vesparin-service: cannot listen on 127.0.0.1:%u\n", opt.port);
        return 1;
    }
    // The interfaces the app's message side calls: receipts, sync and sending.
    svc::MessageHandlers messages(service);
    svc::registerSendHandlers(service, messages.sentKeeper(std::stoull(svc::AccountHandlers::kServiceGid)));
    // Calls: requests offered to interpreters, their records and the media relay's rooms.
    svc::CallHandlers calls(service, messages);
    if (chatAllTypes) svc::keepChatAllTypes(service, messages);
    std::printf("im:    %s\nfiles: %s/files/\ncontrol: %s/control/\ncontrol token: %s\n", service.imUrl().c_str(),
                service.httpBase().c_str(), service.httpBase().c_str(), service.controlToken().c_str());
    for (auto& u : service.users()) std::printf("user:  uid %llu  mobile %s\n", (unsigned long long)u.uid, u.mobile.c_str());
    std::fflush(stdout);

    while (!gStop) sigsuspend(&waitSet);
    service.stop();
    return 0;
}
