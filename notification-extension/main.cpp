// notification-service: runs the notification service extension on a payload file
// (see NotificationServiceProgram.h).
#include <iostream>
#include <string>
#include <vector>

#include "NotificationServiceProgram.h"
#include "foundation/RunLoop.h"
#include "foundation/ProgramEnd.h"

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    std::vector<std::string> args(argv + 1, argv + argc);
    return notif::runNotificationServiceProgram(args, std::cout, std::cerr);
}
