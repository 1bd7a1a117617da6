/*
 * Binds the sphinxbase and PocketSphinx shared libraries at run time and runs one process-wide
 * decoder over a whole recording. library() opens both libraries, resolves each entry point,
 * builds a configuration from the model folder and creates the decoder, keeping any failure text
 * in the same static Library. recognize() holds decoderMutex for the whole utterance, so
 * concurrent callers take turns on that one decoder. A failed load is not retried: every later
 * call gets the stored error.
 */
#include "kits/PocketSphinx.h"

#include <dlfcn.h>

#include <mutex>

namespace kits::sphinx {

namespace {

// The few entry points used, declared here: the library is bound at run time only.
struct Library {
    // Each pointer stays null until bound. decoder is non-null only when every step succeeded;
    // otherwise error says which step failed.
    void* (*cmd_ln_init)(void*, const void*, int32_t, ...) = nullptr;
    int (*cmd_ln_free_r)(void*) = nullptr;
    const void* (*ps_args)() = nullptr;
    void* (*ps_init)(void*) = nullptr;
    int (*ps_start_utt)(void*) = nullptr;
    int (*ps_process_raw)(void*, const int16_t*, size_t, int, int) = nullptr;
    int (*ps_end_utt)(void*) = nullptr;
    void* (*ps_seg_iter)(void*) = nullptr;
    void* (*ps_seg_next)(void*) = nullptr;
    void (*ps_seg_free)(void*) = nullptr;
    const char* (*ps_seg_word)(void*) = nullptr;
    void* decoder = nullptr;
    std::string error;
};

template <typename F>
bool bind(void* handle, const char* name, F& out, std::string& error) {
    // dlsym yields a void*, which is cast to the pointer's own type. The name of the missing
    // symbol goes into error, and the && chain at the call site stops at the first miss.
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out) error = std::string("speech library lacks ") + name;
    return out != nullptr;
}

// A function-local static, so the mutex exists at its first use whatever the order of static
// initialization.
std::mutex& decoderMutex() {
    static std::mutex m;
    return m;
}

// Loads once; later calls see the same outcome.
Library& library() {
    // The lambda runs once under thread-safe static initialization. An early return leaves decoder
    // null, and recognize turns that into its failure text.
    static Library lib = [] {
        Library l;
        // pocketsphinx is opened only when sphinxbase opened. RTLD_NOW resolves symbols now, so a
        // broken library fails here rather than mid-decode. The handles are never closed, so the
        // bound pointers stay valid.
        void* base = dlopen("libsphinxbase.so.3", RTLD_NOW | RTLD_LOCAL);
        void* ps = base ? dlopen("libpocketsphinx.so.3", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!base || !ps) {
            // When dlerror has no text, the message ends in "not found".
            const char* why = dlerror();
            l.error = std::string("cannot load the speech library: ") + (why ? why : "not found");
            return l;
        }
        // sphinxbase's entry points are looked up in its handle, the decoder's in pocketsphinx's.
        bool ok = bind(base, "cmd_ln_init", l.cmd_ln_init, l.error) && bind(base, "cmd_ln_free_r", l.cmd_ln_free_r, l.error) &&
                  bind(ps, "ps_args", l.ps_args, l.error) && bind(ps, "ps_init", l.ps_init, l.error) &&
                  bind(ps, "ps_start_utt", l.ps_start_utt, l.error) &&
                  bind(ps, "ps_process_raw", l.ps_process_raw, l.error) &&
                  bind(ps, "ps_end_utt", l.ps_end_utt, l.error) && bind(ps, "ps_seg_iter", l.ps_seg_iter, l.error) &&
                  bind(ps, "ps_seg_next", l.ps_seg_next, l.error) && bind(ps, "ps_seg_free", l.ps_seg_free, l.error) &&
                  bind(ps, "ps_seg_word", l.ps_seg_word, l.error);
        if (!ok) return l;
        const std::string folder = kModelFolder;
        const std::string hmm = folder + "/en-us", lm = folder + "/en-us.lm.bin", dict = folder + "/cmudict-en-us.dict";
        // The decoder's own log goes nowhere: its chatter is not the app's log.
        void* config = l.cmd_ln_init(nullptr, l.ps_args(), 1, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                     dict.c_str(), "-logfn", "/dev/null", static_cast<const char*>(nullptr));
        if (!config) {
            l.error = "cannot configure the speech model in " + folder;
            return l;
        }
        l.decoder = l.ps_init(config);
        l.cmd_ln_free_r(config);  // the decoder keeps its own reference
        if (!l.decoder) l.error = "cannot read the speech model in " + folder;
        return l;
    }();
    return lib;
}

}  // namespace

// The lock is taken before library(), so a first caller loads the model while others wait. words
// is cleared only once a decoder exists, so a load failure leaves the caller's list untouched.
bool recognize(const std::vector<int16_t>& samples, std::vector<std::string>& words, std::string* error) {
    std::lock_guard lock(decoderMutex());
    Library& l = library();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!l.decoder) return fail(l.error);
    words.clear();
    if (l.ps_start_utt(l.decoder) < 0) return fail("the speech decoder cannot start");
    // An empty recording skips process_raw. The utterance still starts and ends, and yields no
    // words.
    if (!samples.empty() && l.ps_process_raw(l.decoder, samples.data(), samples.size(), 0, 1) < 0) {
        // The utterance is ended even on failure, so the shared decoder can start the next one.
        l.ps_end_utt(l.decoder);
        return fail("the speech decoder refused the audio");
    }
    if (l.ps_end_utt(l.decoder) < 0) return fail("the speech decoder failed");
    void* seg = l.ps_seg_iter(l.decoder);
    for (; seg; seg = l.ps_seg_next(seg)) {
        // A null word is treated as empty and skipped.
        std::string word = l.ps_seg_word(seg) ? l.ps_seg_word(seg) : "";
        // Fillers are "<s>", "</s>", "<sil>", "[NOISE]"...; "word(2)" is a second pronunciation.
        if (word.empty() || word.front() == '<' || word.front() == '[') continue;
        // For example, "read(2)" becomes "read".
        if (auto paren = word.find('('); paren != std::string::npos) word.resize(paren);
        words.push_back(word);
    }
    return true;
}

}  // namespace kits::sphinx
