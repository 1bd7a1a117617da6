#pragma once
// What the chat, call and input screens rely on of their chat user.
#include <cstdint>
#include <optional>
#include <string>

class KLContactProtocol {
public:
    virtual ~KLContactProtocol() = default;
    // The conversation id.
    virtual int64_t groupId() const = 0;
    virtual void setGroupId(int64_t v) = 0;
    // The partner's user id.
    virtual int64_t contactId() const = 0;
    virtual void setContactId(int64_t v) = 0;
    virtual const std::optional<std::string>& nickname() const = 0;
    virtual void setNickname(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& avatarUrl() const = 0;
    virtual void setAvatarUrl(std::optional<std::string> v) = 0;
};
