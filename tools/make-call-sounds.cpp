// make-call-sounds DIR: writes the call screen's two sounds into DIR: the ringback while
// the caller waits ("voice_tel_connecting.mp3": a 425 Hz tone, 1 s on, 4 s off) and the
// prompt that the peer is on a phone call ("voice_otherside_call.m4a": three falling
// beeps).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/SoundFileWriter.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void tone(std::vector<float>& out, double hz, double seconds, double level) {
    const int n = static_cast<int>(seconds * kRate);
    const int ramp = kRate / 100;  // 10 ms in and out, so the tone does not click
    for (int i = 0; i < n; ++i) {
        double env = 1.0;
        if (i < ramp) env = double(i) / ramp;
        if (n - i < ramp) env = double(n - i) / ramp;
        out.push_back(static_cast<float>(level * env * std::sin(2 * kPi * hz * i / kRate)));
    }
}

void silence(std::vector<float>& out, double seconds) { out.insert(out.end(), size_t(seconds * kRate), 0.0f); }

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-call-sounds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<float> ring;
    tone(ring, 425, 1.0, 0.4);
    silence(ring, 4.0);
    std::vector<float> prompt;
    for (double hz : {880.0, 660.0, 440.0}) {
        tone(prompt, hz, 0.25, 0.45);
        silence(prompt, 0.1);
    }
    std::string error;
    for (const auto& [name, pcm] : {std::pair{"voice_tel_connecting.mp3", &ring}, std::pair{"voice_otherside_call.m4a", &prompt}}) {
        if (!media::writeSoundFile(dir + "/" + name, *pcm, kRate, &error)) {
            std::fprintf(stderr, "make-call-sounds: %s: %s\n", name, error.c_str());
            return 1;
        }
    }
    return 0;
}
