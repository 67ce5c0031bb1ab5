/*
 * Checks how file names and form fields become URL text. Names go through SafeJoinStorageUrl,
 * which either appends them unchanged to a base or refuses them with one log record, while form
 * fields are percent-encoded byte by byte. A fresh LogCapture per name ties the records to that
 * name.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/net/StorageUrl.h"
#include "engine/net/WebRequest.h"

using namespace engine;

namespace {

constexpr const char* kBase = "https://storage.test/media/audioAndlrc";

TEST(SafeJoinStorageUrl, KeepsOrdinaryNamesUnchanged) {
    struct Case {
        const char* name;
        const char* url;
    } cases[] = {
        {"adeliqie_zh.mp3", "https://storage.test/media/audioAndlrc/adeliqie_zh.mp3"},
        {"sub/folder/a.lrc", "https://storage.test/media/audioAndlrc/sub/folder/a.lrc"},
        {"大熊猫 讲解.mp3", "https://storage.test/media/audioAndlrc/大熊猫 讲解.mp3"},
        {"a..b.mp3", "https://storage.test/media/audioAndlrc/a..b.mp3"},
        {"./a.mp3", "https://storage.test/media/audioAndlrc/./a.mp3"},
        {"a%20b.mp3", "https://storage.test/media/audioAndlrc/a%20b.mp3"},
        {"x/a:b.mp3", "https://storage.test/media/audioAndlrc/x/a:b.mp3"},
        {"...", "https://storage.test/media/audioAndlrc/..."},
    };
    for (const auto& c : cases) {
        LogCapture log;
        std::string out;
        ASSERT_TRUE(SafeJoinStorageUrl(kBase, c.name, out)) << c.name;
        EXPECT_EQ(out, c.url);
        EXPECT_TRUE(log.Records().empty());
    }
    std::string out;
    // The slash that already ends this base is not doubled.
    ASSERT_TRUE(SafeJoinStorageUrl("file:///srv/audioAndlrc/", "a.mp3", out));
    EXPECT_EQ(out, "file:///srv/audioAndlrc/a.mp3");
}

TEST(SafeJoinStorageUrl, RefusesNamesThatLeaveTheFolder) {
    // Climbing parts are caught behind backslashes and behind one or two rounds of
    // percent-encoding (%252e becomes %2e, then a dot); rooted paths, schemes, control characters
    // and the empty name are refused too.
    for (const char* name :
         {"../secret.mp3", "a/../../b.mp3", "..", "a/..", "..\\x.mp3", "a\\..\\b", "%2e%2e/x.mp3", "%2E%2e%2fx",
          "%252e%252e/x", "/etc/passwd", "\\\\host\\share", "//evil.test/a.mp3", "https://evil.test/a.mp3",
          "file:///etc/passwd", "javascript:alert(1)", "C:\\a.mp3", "a\nb.mp3", "a%00.mp3", ""}) {
        LogCapture log;
        std::string out = "untouched";
        EXPECT_FALSE(SafeJoinStorageUrl(kBase, name, out)) << name;
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(log.Records().size(), 1u) << name;
        EXPECT_TRUE(log.ContainsError("存储文件名被拒绝")) << name;
    }
}

TEST(WebForm, EncodesEveryByteOutsideTheUnreservedSet) {
    WebForm form;
    // Fields keep the order they were added in, and a space becomes %20 rather than +. 名 is three
    // UTF-8 bytes, hence three escapes.
    form.AddField("isOpenAcoustics", 1).AddField("word", "x y&z=+").AddField("名", "大~._-");
    EXPECT_EQ(form.Encode(), "isOpenAcoustics=1&word=x%20y%26z%3D%2B&%E5%90%8D=%E5%A4%A7~._-");
    EXPECT_EQ(WebForm().Encode(), "");
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    EXPECT_EQ(UrlEscape(std::string("\0/", 2)), "%00%2F");
}

}  // namespace
