#pragma once
// The "chat-all-types" conversation of the local service: for every user it has, one
// message of each kind the chat shows (text, picture, GIF, location, voice, a document, a
// picture file and a short video) from the user's customer-service contact, kept for the
// offline sync and pushed at the user's next sign-in (so the app stores them then), and
// the chat has every bubble to tap. The media (made here: pictures, an animated GIF, an
// AAC voice, an H.264 clip, a small PDF) live on the file host. Adding it again keeps nothing twice (message ids are fixed per user).
//
// On in `vesparin-service` and the app's embedded service; tests leave it off. Call it once
// the service has started (the file addresses carry its port).
#include <cstddef>
#include <cstdint>

namespace svc {

class LocalService;
class MessageHandlers;

// The service contact the messages come from, and the conversation they belong to (the
// account's "service_id" and "service_gid").
inline constexpr uint64_t kChatAllTypesContact = 90001;
inline constexpr uint64_t kChatAllTypesConversation = 80001;

// Returns how many messages were kept (0 when every user already has them).
size_t keepChatAllTypes(LocalService& service, MessageHandlers& messages);

}  // namespace svc
