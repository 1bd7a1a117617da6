/*
 * Declares an abstract interface of paired virtual getters and setters over one chat message's
 * content: push code and content type, identifiers, the JSON content parameters, file and media
 * attributes, location, and the red-packet, gift and traffic fields. It holds no state of its own;
 * an adopter stores every value, and callers read and write them only through these calls. Setters
 * take their arguments by value, so a caller can move a string or a JSON value in instead of
 * copying it.
 */
#pragma once
// What every holder of a chat message relies on: the message's content fields, each with a
// getter and a setter. `KLMessageItem` is the one class that adopts it.
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "KLMessageTypes.h"

class KLMessageProtocol {
public:
    // Virtual so an adopter can be destroyed through a pointer to this interface.
    virtual ~KLMessageProtocol() = default;

    // Texts are nil when empty optional; `contentParamer` is nil when a null JSON value.
    virtual KLOnlineMessageCode messageCode() const = 0;
    virtual void setMessageCode(KLOnlineMessageCode v) = 0;
    virtual KLMessageType msgType() const = 0;
    virtual void setMsgType(KLMessageType v) = 0;
    virtual const std::optional<std::string>& guid() const = 0;
    virtual void setGuid(std::optional<std::string> v) = 0;
    virtual const fnd::Json& contentParamer() const = 0;
    virtual void setContentParamer(fnd::Json v) = 0;
    virtual const std::optional<std::string>& content() const = 0;
    virtual void setContent(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& filename() const = 0;
    virtual void setFilename(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& fileurl() const = 0;
    virtual void setFileurl(std::optional<std::string> v) = 0;
    // The only text getter that returns by value rather than by reference, so an adopter can build
    // the path when asked instead of storing it.
    virtual std::optional<std::string> filepath() const = 0;
    virtual void setFilepath(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& localIdentifier() const = 0;
    virtual void setLocalIdentifier(std::optional<std::string> v) = 0;
    virtual bool isOriginal() const = 0;
    virtual void setIsOriginal(bool v) = 0;
    // Sizes are 64-bit, so files above 2 GiB fit.
    virtual int64_t filesize() const = 0;
    virtual void setFilesize(int64_t v) = 0;
    virtual int32_t width() const = 0;
    virtual void setWidth(int32_t v) = 0;
    virtual int32_t height() const = 0;
    virtual void setHeight(int32_t v) = 0;
    virtual double duration() const = 0;
    virtual void setDuration(double v) = 0;
    virtual double longitude() const = 0;
    virtual void setLongitude(double v) = 0;
    virtual double latitude() const = 0;
    virtual void setLatitude(double v) = 0;
    virtual const std::optional<std::string>& redPacketId() const = 0;
    virtual void setRedPacketId(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& giftId() const = 0;
    virtual void setGiftId(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& getId() const = 0;
    virtual void setGetId(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& trafficId() const = 0;
    virtual void setTrafficId(std::optional<std::string> v) = 0;
    // The amount is kept as text, not as a number.
    virtual const std::optional<std::string>& amount() const = 0;
    virtual void setAmount(std::optional<std::string> v) = 0;
    virtual const std::optional<std::string>& subTime() const = 0;
    virtual void setSubTime(std::optional<std::string> v) = 0;
};
