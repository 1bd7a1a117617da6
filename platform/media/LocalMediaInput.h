#pragma once
// The one way platform/media hands an address to FFmpeg's demuxers. FFmpeg would open any
// protocol it knows (tcp, udp, rtmp, ftp, hls, ...) on the caller's thread, so a peer's
// address could make the app connect out and hang; here FFmpeg may open files only.
//
//   classifyMediaAddress: http(s) goes through the project's own downloader, a path or a
//   file URL is read locally, and every other scheme is refused before anything opens.
//   openLocalInput: avformat_open_input with the protocol list limited to `file` (also
//   for nested opens, such as a playlist naming a segment); a refused address fails at
//   once with AVERROR(EPROTONOSUPPORT) and FFmpeg is not called.
//   openCustomInput: for a context that reads through our own I/O callbacks; a container
//   that names further addresses still reaches nothing but files.
#include <string>

struct AVFormatContext;

namespace media {

enum class MediaAddressKind { Local, Remote, Refused };

MediaAddressKind classifyMediaAddress(const std::string& address);
// The local path of a Local address ("file://" taken off); "" for the others.
std::string localPathOfMediaAddress(const std::string& address);

int openLocalInput(AVFormatContext** context, const std::string& address);
int openCustomInput(AVFormatContext** context);

}  // namespace media
