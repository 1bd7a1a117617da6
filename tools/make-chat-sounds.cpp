// make-chat-sounds DIR: writes the chat screen's short cues into DIR as 16-bit mono WAV
// files, synthesised here so the bundle carries no outside recording:
//   voice_messageSend_done.wav  a recorded voice message was sent: two quick rising notes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ProgramEnd.h"

namespace {

// Sample rate used both to turn seconds into sample counts and for the WAV header's rate and
// byte-rate fields.
constexpr int kRate = 22050;

// One note: frequency in Hz, then start time and length in seconds from the clip's beginning.
struct Note {
    double hz, start, length;
};

// Mixes the notes into a seconds*kRate buffer of doubles. Samples past the end are dropped, so a
// note may be cut short. Each note rises linearly over 5 ms, decays as exp(-18t), and adds a
// second harmonic at a quarter of the fundamental's amplitude. Overlapping notes are summed, so
// the mix is clamped to [-1, 1] before it is scaled by 32000.
std::vector<int16_t> render(const std::vector<Note>& notes, double seconds) {
    std::vector<double> mix(static_cast<size_t>(seconds * kRate), 0.0);
    for (const Note& n : notes) {
        size_t from = static_cast<size_t>(n.start * kRate);
        size_t count = static_cast<size_t>(n.length * kRate);
        for (size_t i = 0; i < count && from + i < mix.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double attack = std::min(1.0, t / 0.005);
            double decay = std::exp(-t * 18.0);
            double wave = std::sin(2 * M_PI * n.hz * t) + 0.25 * std::sin(2 * M_PI * 2 * n.hz * t);
            mix[from + i] += 0.45 * attack * decay * wave;
        }
    }
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, mix[i])) * 32000));
    return pcm;
}

// WAV fields are little-endian, so bytes are written lowest first: 0x0000AC44 goes out as 44 AC 00
// 00.
void put32(std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
}

// Writes the 44-byte PCM header, then the samples, truncating any existing file. 36 + bytes is the
// RIFF size, which is the file length minus 8. The byte rate is kRate*2 and the block align is 2
// because samples are mono and 16-bit. Returns the stream state after the last write, so a failed
// write reports false.
bool writeWav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (int16_t s : pcm) put16(out, static_cast<uint16_t>(s));
    return static_cast<bool>(out);
}

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-chat-sounds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // 0.3 s clip: a 1046.5 Hz note from 0 to 0.12 s and a 1568 Hz note from 0.07 to 0.27 s, so
    // they overlap for 50 ms and both end inside the buffer. The exit codes are 2 for bad usage
    // and 1 for a failed write.
    auto sent = render({{1046.5, 0.0, 0.12}, {1568.0, 0.07, 0.2}}, 0.3);
    if (!writeWav(dir + "/voice_messageSend_done.wav", sent)) {
        std::fprintf(stderr, "make-chat-sounds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
