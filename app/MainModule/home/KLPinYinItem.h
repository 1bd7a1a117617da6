#pragma once
// A text paired with its pinyin.
#include <string>

struct KLPinYinItem {
    std::string string;
    std::string pinYin;
};
