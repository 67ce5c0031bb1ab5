#pragma once
// Chinese text to the initials of its pinyin ("长城" -> "CC"), for ordering lists by sound the
// way a Chinese index is ordered. Latin letters are kept (upper-cased), digits too; anything
// without a reading is dropped. Words whose reading is not their characters' most frequent one
// (秘鲁, 重庆, 长沙) come from a table of word readings, the longest match first.
#include <string>
#include <string_view>

namespace PinyinInitials {

std::string Get(std::string_view utf8);

}  // namespace PinyinInitials
