#pragma once
// Chinese names to their pinyin, for searching people by name: lower case, no tone marks,
// ü written as "v", syllables joined without separator. Each character is converted on its
// own (its one reading, no context). Class operations, safe from any thread.
#include <string>

class PinYinForObjc {
public:
    // The pinyin of every character; a character without a pinyin reading (Latin letters,
    // digits, punctuation, emoji, ...) is copied unchanged. "张三" → "zhangsan",
    // "Tom张" → "Tomzhang", "" → "".
    static std::string chineseConvertToPinYin(const std::string& text);
    // The first letter of each character's reading, in order, up to the first character
    // without a reading. "张三" → "zs", "张T三" → "z", "Tom张" → "".
    static std::string chineseConvertToPinYinHead(const std::string& text);

    // The first conversion of a Han character builds the converter, which takes tens of
    // milliseconds: this builds it now on a worker, once per process, for names that will
    // come soon. A conversion meanwhile waits for that build rather than making another.
    static void warmUpInBackground();

    // Tests: converters built so far; back to the state before the first build (waits for
    // a build that is running).
    static int transliteratorBuildsForTesting();
    static void resetForTesting();
};
