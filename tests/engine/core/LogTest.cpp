// What reaches a log sink: one event per line whatever the outside text holds, replies cut to
// a short excerpt, and secrets removed in every form a reply can carry them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/TokenForms.h"

using engine::Log;
using engine::LogCapture;

namespace {

// A secret for the length of one test; the list is process-wide.
struct ScopedSecret {
    // Secrets are stored by name and this one is fixed, so two of these alive at once would
    // replace each other's value.
    explicit ScopedSecret(const std::string& value) { Log::SetSecret("test secret", value); }
    ~ScopedSecret() { Log::SetSecret("test secret", {}); }
};

// Reads the sequence length from the top bits of the lead byte, then requires that many
// continuation bytes: 0xE5 >> 4 is 14, so three bytes. A stray continuation byte gets length 0 and
// fails, as does a sequence cut off by the end of the string.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Everything the console sink prints while `body` runs.
template <class Body>
std::string ConsoleOutput(Body body) {
    // Text buffered earlier would otherwise be flushed into the pipe and counted as the body's
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    // Keeps the real stdout and stderr reachable, so they can be put back after the body.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    const int sink = Log::AddConsoleSink();
    body();
    Log::RemoveSink(sink);
    // Has to come before the descriptors are restored, or text still buffered would go to the real
    // console.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    // The read returns 0 only once no write end is open, which is why the descriptors are restored
    // and the pipe's own write end closed first. Reading starts after the body has ended, so its
    // output has to fit in the pipe's buffer.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    return out;
}

// Control characters and line separators become escapes, invalid bytes become \xNN, and valid text
// passes through. The C1 literal is split because \x9b would otherwise absorb the hex digits 31
// after it.
TEST(Log, OutsideTextKeepsToOneLine) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain 文字 {\"a\":\"\\/\"}", "plain 文字 {\"a\":\"\\/\"}"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"\x1b[2J\x07\x7f", "\\u001B[2J\\u0007\\u007F"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"c1 \xc2\x9b"
         "31m, separators \xe2\x80\xa8\xe2\x80\xa9",
         "c1 \\u009B31m, separators \\u2028\\u2029"},
        {"bad \xff\xfe, cut \xe5\x9c, overlong \xc0\xaf", "bad \\xFF\\xFE, cut \\xE5\\x9C, overlong \\xC0\\xAF"},
    };
    for (const auto& c : cases) {
        // Backslashes already in the text are left alone, which is what lets a second pass return
        // the same string.
        EXPECT_EQ(Log::Outside(c.in), c.out);
        EXPECT_EQ(Log::Outside(c.out), c.out) << "escaping twice changes nothing";
    }
}

TEST(Log, EveryLineIsEscapedButTheProgramsOwnLineFeedsAreIndentedNotSplit) {
    LogCapture log;
    const std::string forged = "reply\r2026-01-01 00:00:00.000 加载完成 FORGED-LINE\x1b[0m";
    const std::string console = ConsoleOutput([&] {
        Log::Info("reply: " + forged);
        // The first line feed is the program's own and survives in the record; the one inside
        // Outside is already escaped when the strings are joined.
        Log::Error("Step Error\n" + Log::Outside("ok\n2026-01-01 00:00:00.000 加载完成 FORGED-LINE"));
    });
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records()[0].text, "reply: reply\\r2026-01-01 00:00:00.000 加载完成 FORGED-LINE\\u001B[0m");
    EXPECT_EQ(log.Records()[1].text, "Step Error\nok\\n2026-01-01 00:00:00.000 加载完成 FORGED-LINE");

    // Three printed lines: two stamped events, and the indented rest of the second one.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = console.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(console.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << console;
    EXPECT_EQ(console.find('\r'), std::string::npos);
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[2].rfind("    ok\\n2026-01-01", 0), 0u) << lines[2];
}

TEST(Log, AnExcerptIsAShortPrefixCutBetweenCharactersWithTheFullSize) {
    EXPECT_EQ(Log::Excerpt("{\"state\":500}"), "{\"state\":500}") << "a short reply is shown whole";

    // 50 << 20 is 52428800, the byte count the excerpt must report.
    const std::string big(50u << 20, 'x');
    const std::string shown = Log::Excerpt(big);
    EXPECT_LT(shown.size(), 400u);
    EXPECT_EQ(shown.rfind(std::string(Log::ExcerptChars, 'x'), 0), 0u);
    EXPECT_NE(shown.find("共 52428800 字节"), std::string::npos) << shown;

    std::string chinese;
    // Each round adds two characters of three bytes each, so a limit of 7 characters ends after
    // the first half of the fourth pair, at byte 21.
    for (int i = 0; i < 1000; ++i) chinese += "地球";
    const std::string cut = Log::Excerpt(chinese, 7);
    EXPECT_TRUE(IsUtf8(cut));
    EXPECT_EQ(cut.rfind("地球地球地球地", 0), 0u) << cut;
    EXPECT_EQ(cut.find("地球地球地球地球"), std::string::npos) << cut;

    // Stray continuation bytes count one character each, so they cannot stretch the excerpt.
    const std::string stray(1u << 20, '\x80');
    // Outside spells a stray byte with four characters, so this limit is wider than the 400 used
    // for plain text.
    EXPECT_LT(Log::Excerpt(stray).size(), 1500u);
    const std::string lines(1u << 20, '\n');
    EXPECT_EQ(Log::Excerpt(lines).find('\n'), std::string::npos);
}

}  // namespace

using test_support::Encodings;
using test_support::kTokenShapes;

namespace {

TEST(Log, ASecretIsRemovedInEveryFormAReplyCarriesIt) {
    for (const std::string& token : kTokenShapes) {
        ScopedSecret secret(token);
        for (const auto& [name, encoded] : Encodings(token)) {
            SCOPED_TRACE(token + " / " + name);
            LogCapture log;
            // Carries the secret twice, once inside a sentence and once as a whole JSON value.
            const std::string reply = "{\"message\":\"token " + encoded + " expired\",\"echo\":\"" + encoded + "\"}";
            // The same reply goes in raw, as an excerpt and through Outside, since a message can
            // reach the log by each of these routes.
            Log::Info("返回:" + reply);
            Log::Info("原始响应: " + Log::Excerpt(reply));
            Log::Info("消息: " + Log::Outside(reply));
            for (const auto& record : log.Records()) {
                // Looks for every known form, not just the one sent, so a form changed on the way
                // to the record is caught too.
                for (const auto& [other, form] : Encodings(token))
                    EXPECT_EQ(record.text.find(form), std::string::npos) << other << ": " << record.text;
                // Shows that the secret was replaced in place and the words around it kept.
                EXPECT_NE(record.text.find("token *** expired"), std::string::npos) << record.text;
            }
        }
    }
}

TEST(Log, SecretsAreReplacedWhenTheyChangeAndLeaveOtherTextAlone) {
    Log::SetSecret("test secret", "first-secret");
    Log::SetSecret("test secret", "second-secret");
    // The second value took over the name, so the first one is plain text again. The
    // percent-encoded hyphen still counts as the secret.
    EXPECT_EQ(Log::Redact("first-secret, second-secret, second%2Dsecret"), "first-secret, ***, ***");
    // One missing letter is enough for no match, while punctuation right after the secret does not
    // prevent one.
    EXPECT_EQ(Log::Redact("second-secre, second-secret!"), "second-secre, ***!");
    Log::SetSecret("test secret", {});
    EXPECT_EQ(Log::Redact("second-secret"), "second-secret");

    // An excerpt cut in the middle of a secret still shows none of it.
    ScopedSecret secret("0123456789abcdef");
    // The secret fills positions 295 to 310, so a cut after 300 characters would leave "01234",
    // the fragment looked for below. Redaction therefore has to happen before the cut, while the
    // secret can still be matched whole.
    const std::string shown = Log::Excerpt(std::string(295, '.') + "0123456789abcdef" + std::string(1000, '.'));
    EXPECT_EQ(shown.find("01234"), std::string::npos) << shown;
    EXPECT_NE(shown.find("***"), std::string::npos) << shown;
}

}  // namespace
