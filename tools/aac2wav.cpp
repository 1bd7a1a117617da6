// aac2wav IN OUT: an AAC voice file (ADTS or M4A) to a 16 kHz mono 16-bit WAV, as the
// voice-to-text manager feeds the recognizer. Exit status 0 on success.
#include <cstdio>

#include "media/AacToWav.h"
#include "foundation/ProgramEnd.h"

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: aac2wav IN OUT\n");
        return 2;
    }
    int result = aac_to_wav(argv[1], argv[2], 16000, 1);
    if (result != 0) std::fprintf(stderr, "aac2wav: cannot convert %s (error %d)\n", argv[1], result);
    return result == 0 ? 0 : 1;
}
