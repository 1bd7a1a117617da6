#pragma once
// The shared conversation of the chat scenes: the fixture interpreter signed in, one
// customer as a contact, and one conversation in the store holding every kind of row in
// the states a chat shows them — own and received texts; pictures loaded, sending, queued
// and failing to load; a GIF; videos sent, queued and sending; voices unplayed, playing,
// downloading and in each voice-to-text state; files queued, sending, received and a
// picture file; a location; date rows; recall notices; and a type no bubble draws. The
// media live on the gallery service's file host (or, for the user's own sent media, in
// the app home as a phone would keep them).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KLMessageItem;

namespace appgallery {

struct ChatAllTypes {
    int64_t chatId = 0;
    int64_t customerUid = 0;
    std::vector<std::shared_ptr<KLMessageItem>> messages;  // oldest first, as stored
    // Upload fractions the chat would be reporting for rows in flight, by guid.
    std::map<std::string, double> uploadProgress;
    // The voice that plays now.
    std::string playingVoiceGuid;
};

// Made once per run (signing in again when another scene signed out).
const ChatAllTypes& chatAllTypesFixture();

// A chat fetches each received voice it shows over HTTP on another thread (the fixture's
// 42'' voice is still on the service). Waits until every voice asked for has arrived or
// been given up, and the chat has heard of it.
void waitForVoiceDownloads();

}  // namespace appgallery
