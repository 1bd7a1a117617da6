#pragma once
// Whether the app may use the camera and the microphone, per kind, as the system answers
// it. The stand-in is authorised for both unless a test or setting says otherwise.
//
// A request for a kind that is not determined asks "the system question" and returns at
// once; the answer comes later (answerForTesting), and the response then runs on a thread
// of its own, never the main thread, as on the phone. A request for a settled kind is
// answered the same way, at once. The microphone's request is the audio session's record
// permission (AudioSession.h): its status is read from there unless a test set
// "restricted", which the audio session does not know.
#include <functional>
#include <mutex>
#include <vector>

namespace kits {

enum class CaptureKind { Video, Audio };
enum class CaptureAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

class CaptureAuthorization {
public:
    static CaptureAuthorizationStatus status(CaptureKind kind);
    // Camera access; the microphone's goes through the audio session.
    static void requestAccess(CaptureKind kind, std::function<void(bool granted)> response);

    static void setStatusForTesting(CaptureKind kind, CaptureAuthorizationStatus status);
    static bool hasPendingQuestion(CaptureKind kind);
    // Answers the pending question (the status becomes authorised or denied).
    static void answerForTesting(CaptureKind kind, bool granted);
    // Waits until every answer handed to a response thread was delivered.
    static void waitDelivered();
    static void resetForTesting();
};

}  // namespace kits
