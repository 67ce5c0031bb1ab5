// Initials of Chinese names, the key the 3D model list is ordered by.
#include <gtest/gtest.h>

#include "app/browser/PinyinInitials.h"

TEST(PinyinInitials, NamesReadAsAChildHearsThem) {
    const struct {
        const char* text;
        const char* initials;
    } cases[] = {
        // Place names whose characters' usual reading is not theirs.
        {"秘鲁", "BL"},
        {"重庆", "CQ"},
        {"长沙", "CS"},
        {"长城", "CC"},
        {"厦门", "XM"},
        // ... while the same characters elsewhere keep their usual reading.
        {"秘密", "MM"},
        {"重要", "ZY"},
        {"成长", "CZ"},
        // A surname's reading holds only where a name starts.
        {"单田芳", "STF"},
        {"简单", "JD"},
        {"曾国藩", "ZGF"},
        {"已曾", "YC"},
        // Plain characters, Latin, digits and marks.
        {"埃菲尔铁塔", "AFETT"},
        {"中国", "ZG"},
        {"3D模型", "3DMX"},
        {"abc·长沙！", "ABCCS"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PinyinInitials::Get(c.text), c.initials) << c.text;
}

TEST(PinyinInitials, BrokenTextIsSkippedNotMisread) {
    EXPECT_EQ(PinyinInitials::Get("\xE4\xB8"), "");        // a cut three-byte sequence
    EXPECT_EQ(PinyinInitials::Get("\xFF中\x80国"), "ZG");  // stray bytes around good ones
}
