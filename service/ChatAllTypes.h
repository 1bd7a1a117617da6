#pragma once
// The "chat-all-types" conversation of the local service: for every user it has, one
// message of each kind the chat shows (text, picture, GIF, location, voice, a document, a
// picture file and a short video) from the user's customer-service contact, kept for the
// offline sync, so a sign-in stores them and the chat has every bubble to tap. The media
// (made here: pictures, an animated GIF, an AAC voice, an H.264 clip, a small PDF) live on
// the file host. Adding it again keeps nothing twice (message ids are fixed per user).
//
// On in `vesparin-service` and the app's embedded service; tests leave it off. Call it once
// the service has started (the file addresses carry its port).
#include <cstddef>
#include <cstdint>

namespace svc {

class LocalService;
class MessageHandlers;

// The contact the messages come from, which is also the conversation's id.
inline constexpr uint64_t kChatAllTypesContact = 90001;

// Returns how many messages were kept (0 when every user already has them).
size_t keepChatAllTypes(LocalService& service, MessageHandlers& messages);

}  // namespace svc
