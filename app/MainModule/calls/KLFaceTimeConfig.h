#pragma once
// The record of one call: the service's call record id, the media room and the media
// service that carries it.
#include <optional>
#include <string>

class KLFaceTimeConfig {
public:
    KLFaceTimeConfig() = default;

    const std::optional<std::string>& recordId() const { return recordId_; }
    void setRecordId(std::optional<std::string> v) { recordId_ = std::move(v); }
    const std::optional<std::string>& roomId() const { return roomId_; }
    void setRoomId(std::optional<std::string> v) { roomId_ = std::move(v); }
    const std::optional<std::string>& service() const { return service_; }
    void setService(std::optional<std::string> v) { service_ = std::move(v); }

private:
    std::optional<std::string> recordId_;
    std::optional<std::string> roomId_;
    std::optional<std::string> service_;
};
