// Reading one host message, and what of it a log line may show.
#include <gtest/gtest.h>

#include "app/startup/HostMessage.h"

// Runs ReadHostMessage over a table of accepted and refused texts, then HostMessageForLog over
// token messages, some of them malformed. The first test pins what a decoded message holds, the
// second what of its text may be shown.
TEST(HostMessage, ReadsEachKindAndRefusesWhatDoesNotRead) {
    struct Case {
        const char* text;
        bool ok;
        int32_t id;
        bool flag;
        const char* token;
    };
    // Kinds 1005 and 1007 read without "Data", while 1002 needs a usable "bgm". The id 4294968298
    // is 2^32 + 1002, so cutting it to 32 bits would wrongly give a valid 1002.
    const Case cases[] = {
        {R"({"ID":1001,"Data":{"token":"abc"}})", true, 1001, false, "abc"},
        {R"({"ID":"1002","Data":{"bgm":"True"}})", true, 1002, true, ""},
        {R"({"ID":" 1003 ","Data":{"sound":false}})", true, 1003, false, ""},
        {R"({"ID":1004,"Data":{"EarthRotate":"FALSE"}})", true, 1004, false, ""},
        {R"({"ID":1007,"Data":"anything"})", true, 1007, false, ""},
        {R"({"ID":1007})", true, 1007, false, ""},
        {R"({"ID":1005})", true, 1005, false, ""},
        {R"({"ID":-3})", true, -3, false, ""},
        {"not json", false, 0, false, ""},
        {R"([1002])", false, 0, false, ""},
        {R"({"Data":{"bgm":true}})", false, 0, false, ""},
        {R"({"ID":1002})", false, 0, false, ""},
        {R"({"ID":1002,"Data":{}})", false, 0, false, ""},
        {R"({"ID":1002,"Data":[true]})", false, 0, false, ""},
        {R"({"ID":1002,"Data":{"bgm":"yes"}})", false, 0, false, ""},
        {R"({"ID":1002,"Data":{"bgm":1}})", false, 0, false, ""},
        {R"({"ID":1002.5,"Data":{"bgm":true}})", false, 0, false, ""},
        {R"({"ID":"10x2","Data":{"bgm":true}})", false, 0, false, ""},
        {R"({"ID":4294968298,"Data":{"bgm":true}})", false, 0, false, ""},
        {R"({"ID":1001,"Data":{"token":null}})", false, 0, false, ""},
        {"{\"ID\":1001,\"Data\":{\"token\":\"\xff\xfe\"}}", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto m = ReadHostMessage(c.text, error);
        // A mismatch ends the whole test here, so the checks below never dereference an empty
        // result.
        ASSERT_EQ(bool(m), c.ok) << error;
        if (!m) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(m->id, c.id);
        // Flag and token are compared for every kind, so a field the message does not carry must
        // keep its default, false or empty.
        EXPECT_EQ(m->flag, c.flag);
        EXPECT_EQ(m->token, c.token);
    }
    std::string error;
    EXPECT_FALSE(ReadHostMessage(std::string(kHostMessageMaxBytes + 1, ' '), error));
}

TEST(HostMessage, TheLogFormMasksTheTokenAlsoInABrokenMessage) {
    // The second text has spaces around the colon and an escaped quote inside the token; the third
    // never closes its string, so masking cannot depend on a successful parse.
    const char* cases[] = {
        R"({"ID":1001,"Data":{"token":"s3cr3t-abc"}})",
        R"({"ID":1001,"Data":{"token" : "s3cr3t-abc\"q"}})",
        R"({"ID":1001,"Data":{"token":"s3cr3t-abc)",  // cut off
        R"({"ID":1001,"Data":{"token":12345678}})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const std::string shown = HostMessageForLog(c);
        EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("12345678"), std::string::npos) << shown;
        // Without this check, a log form that dropped the whole message would pass too.
        EXPECT_NE(shown.find("\"ID\":1001"), std::string::npos) << "the rest stays readable: " << shown;
    }
}
