/*
 * Checks how lyric text becomes a sorted list of timed lines, how a line is found for a playback
 * time, and what is logged or printed. Text reaches a Lyric by the same path throughout: Load
 * hands a path and a callback to the fetcher, and the callback parses the reply. LoadText does
 * both steps at once for the parsing tests, while the tests of overlapping loads keep the fetcher
 * and choose when and in what order replies come. The offset survives from one load to the next,
 * so the tables use a fresh Lyric for each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/Lyric.h"
#include "engine/core/Log.h"

namespace {

// Holds every request until the test answers it, so replies can arrive in any order (or never).
class PendingFetcher : public ILyricFetcher {
public:
    void GetAudioLyric(const std::string& path, std::function<void(std::string)> onText) override {
        pending.emplace_back(path, std::move(onText));
    }
    // Answers the oldest waiting request for this path. It has to return void, because FAIL leaves
    // the function with a plain return.
    void Reply(const std::string& path, const std::string& text) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->first == path) {
                // The callback is moved out and its entry erased before it runs. A callback that
                // started another load would add to pending and could invalidate the iterator.
                auto callback = std::move(it->second);
                pending.erase(it);
                callback(text);
                return;
            }
        }
        FAIL() << "no request for " << path;
    }
    std::vector<std::pair<std::string, std::function<void(std::string)>>> pending;
};

// Loads a file's text through the fetch path, as the views do.
void LoadText(Lyric& lyric, const std::string& text) {
    PendingFetcher fetcher;
    lyric.SetFetcher(&fetcher);
    lyric.Load(std::string("mem://lyric.lrc"));
    fetcher.Reply("mem://lyric.lrc", text);
    lyric.SetFetcher(nullptr);
}

using Items = std::vector<std::pair<int64_t, std::string>>;

Items Timed(const Lyric& lyric) {
    Items out;
    for (const LyricItem& item : lyric.GetItems()) out.emplace_back(item.mTimestamp, item.mText);
    return out;
}

// A line's text is what follows its last complete tag, and it is shared by all times on that line:
// "[00:01]a[00:02]b" gives "b" at 1000 and at 2000. An unknown tag such as [x] still cuts the
// text, while empty brackets or an unclosed one stay part of it.
TEST(Lyric, TagsAndTimesOfSingleLines) {
    struct Case {
        const char* line;
        Items items;
        const char* error;  // expected error text, or null for none
    };
    // Times are in milliseconds. A fraction of one or two characters is multiplied by ten and a
    // longer one is taken as it is: .34 adds 340, .5 adds 50, .500 adds 500, and .1234 adds 1234,
    // which turns 5 seconds into 6234. Seconds may pass 59, so 00:90 is 90000. A colon works in
    // place of the dot, and spaces or a plus sign around the numbers are accepted.
    const Case cases[] = {
        {"[00:12.34]Hello", {{12340, "Hello"}}, nullptr},
        {"[00:05.5]x", {{5050, "x"}}, nullptr},
        {"[00:05.50]x", {{5500, "x"}}, nullptr},
        {"[00:05.500]x", {{5500, "x"}}, nullptr},
        {"[00:05.1234]x", {{6234, "x"}}, nullptr},
        {"[00:90]x", {{90000, "x"}}, nullptr},
        {"[00:05:50]x", {{5500, "x"}}, nullptr},
        {"[ 1 : +2 ]x", {{62000, "x"}}, nullptr},
        {"[01:02.003][01:30]Hi", {{62003, "Hi"}, {90000, "Hi"}}, nullptr},
        {"[00:01]", {{1000, ""}}, nullptr},
        {"[00:01.00]see [x] here", {{1000, " here"}}, nullptr},
        {"[00:01.00]a [b", {{1000, "a [b"}}, nullptr},
        {"[00:01.00][]x", {{1000, "[]x"}}, nullptr},
        {"[00:01]a[00:02]b", {{1000, "b"}, {2000, "b"}}, nullptr},
        {"[ti:x][00:03]after header", {{3000, "after header"}}, nullptr},
        {"[-1:00.00]x",
         {},
         "[Lyric] tagString (-1:00.00) TryParseTimeTag invalid, minute: -1 second: 0 millisecond: 0"},
        {"[00:05.-5]x", {}, "TryParseTimeTag invalid, minute: 0 second: 5 millisecond: -50"},
        {"[00:01.xx]x", {}, nullptr},
        {"[00:01.]x", {}, nullptr},
        {"[00:01.00.00]x", {}, nullptr},
        {"[0001]x", {}, nullptr},
        {"[99999999999999999999:00]x", {}, nullptr},
        {"plain words, no tags", {}, nullptr},
        {"]00:01[x", {}, nullptr},
        {"[offset:abc]", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new capture per row keeps an error logged for one line from being counted against the
        // next.
        engine::LogCapture log;
        Lyric lyric;
        LoadText(lyric, c.line);
        EXPECT_EQ(Timed(lyric), c.items);
        // A negative part is reported as an error, while tags that are not numbers, overflow or
        // have too many parts are dropped quietly. In both cases the line yields no item.
        if (c.error) {
            EXPECT_TRUE(log.ContainsError(c.error)) << log.Joined();
        } else {
            EXPECT_FALSE(log.ContainsError("")) << log.Joined();
        }
        // No row may move the offset, not even [offset:abc], whose value is not a number.
        EXPECT_EQ(lyric.mOffset, 0);
    }
}

TEST(Lyric, IdentificationTags) {
    struct Case {
        const char* line;
        // A pointer to member lets a row name the field that its tag should fill.
        std::string Lyric::*field;
        const char* value;
    };
    // The tag name ignores case and surrounding spaces, but the value keeps its own spaces. A
    // value ends at the next colon, so [ti:a:b] gives "a" and [length:03:20] gives "03".
    const Case cases[] = {
        {"[ti:Earth]", &Lyric::mTitle, "Earth"},
        {"[TI:Title]", &Lyric::mTitle, "Title"},
        {"[ti:a:b]", &Lyric::mTitle, "a"},
        {"[ Ar\xE3\x80\x80: Some One ]", &Lyric::mArtist, " Some One "},
        {"[al:地球]", &Lyric::mAlbum, "地球"},
        {"[au:Me]", &Lyric::mAuthor, "Me"},
        {"[by:]", &Lyric::mBy, ""},
        {"[length:03:20]", &Lyric::mLength, "03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Lyric lyric;
        LoadText(lyric, c.line);
        EXPECT_EQ(lyric.*c.field, c.value);
        EXPECT_TRUE(lyric.GetItems().empty());
    }
}

// The file lists its times as 3000, 1000, 4000, 2000. After loading they are in rising order,
// numbered from 0, and each item's end is the start of the one after it. The last item has no
// successor and gets INVALID_TIME_STAMP instead.
TEST(Lyric, SortsLinksAndNumbersTheLines) {
    Lyric lyric;
    LoadText(lyric, "[00:03.00]third\n[00:01.00][00:04.00]twice\n[00:02.00]second");
    const auto& items = lyric.GetItems();
    ASSERT_EQ(items.size(), 4u);
    const int64_t expected[][2] = {{1000, 2000}, {2000, 3000}, {3000, 4000}, {4000, LyricItem::INVALID_TIME_STAMP}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].mIndex, int(i));
        EXPECT_EQ(items[i].mTimestamp, expected[i][0]);
        EXPECT_EQ(items[i].mNextTimestamp, expected[i][1]);
    }
    EXPECT_EQ(items[0].mText, "twice");
    EXPECT_EQ(items[3].mText, "twice");
}

TEST(Lyric, SearchCurrentItemBoundaries) {
    Lyric lyric;
    EXPECT_EQ(lyric.SearchCurrentItem(0), nullptr);
    LoadText(lyric, "[00:01.00]a\n[00:02.00]b\n[00:03.00]c");
    // An item covers its start time but not its end: 1999 still belongs to item 0 and 2000 already
    // to item 1. Before the first start there is no current item, and the last one runs on without
    // limit.
    const std::pair<int64_t, int> cases[] = {
        {999, -1}, {1000, 0}, {1999, 0}, {2000, 1}, {2999, 1}, {3000, 2}, {LyricItem::INVALID_TIME_STAMP - 1, 2}};
    for (auto [t, index] : cases) {
        SCOPED_TRACE(t);
        const LyricItem* item = lyric.SearchCurrentItem(t);
        if (index < 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->mIndex, index);
        }
    }
}

TEST(Lyric, DuplicateTimeStampGivesTheFirstAnEmptyInterval) {
    Lyric lyric;
    LoadText(lyric, "[00:02.00]a\n[00:02.00]b\n[00:05.00]c");
    const auto& items = lyric.GetItems();
    ASSERT_EQ(items.size(), 3u);
    // The first of the two runs from 2000 to 2000 and so covers no time at all. A search at 2000
    // must therefore land on the second, which lasts until 5000.
    EXPECT_EQ(items[0].mTimestamp, items[0].mNextTimestamp);
    const LyricItem* hit = lyric.SearchCurrentItem(2000);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->mIndex, 1);
    EXPECT_EQ(hit->mNextTimestamp, 5000);
}

TEST(Lyric, OffsetMovesEveryLineAndOutlivesTheFile) {
    Lyric lyric;
    // The offset stands after the first line and still moves it: 1000 - 250 = 750 and 2000 - 250 =
    // 1750. It must be applied once the whole text is read, and the end times have to move along
    // with the starts.
    LoadText(lyric, "[00:01.00]a\n[offset: -250 ]\n[00:02.00]b");
    EXPECT_EQ(lyric.mOffset, -250);
    EXPECT_EQ(Timed(lyric), (Items{{750, "a"}, {1750, "b"}}));
    EXPECT_EQ(lyric.GetItems()[0].mNextTimestamp, 1750);

    // A bad offset changes nothing; a later file without an offset keeps the last one.
    LoadText(lyric, "[offset:abc]\n[00:03.00]c");
    EXPECT_EQ(Timed(lyric), (Items{{2750, "c"}}));

    // A new offset replaces the old one. Adding to the -250 kept from before would give 250 here,
    // not 500.
    LoadText(lyric, "[offset:+500]\n[00:00.00]d");
    EXPECT_EQ(Timed(lyric), (Items{{500, "d"}}));
}

TEST(Lyric, CrlfLinesKeepTheirCarriageReturn) {
    Lyric lyric;
    // Lines are split at the line feed alone, so a carriage return stays at the end of the lyric
    // text. The title is spared because its value ends at the closing bracket, and lines that are
    // empty or hold just a carriage return add no item.
    LoadText(lyric, "[ti:T]\r\n[00:01.00]a\r\n\r\n\n[00:02.00]b");
    EXPECT_EQ(lyric.mTitle, "T");
    EXPECT_EQ(Timed(lyric), (Items{{1000, "a\r"}, {2000, "b"}}));
}

TEST(Lyric, OnlyTheNewestLoadFillsTheLines) {
    PendingFetcher fetcher;
    engine::LogCapture log;
    Lyric lyric;
    lyric.SetFetcher(&fetcher);

    // Newest reply first, then the older one: the older one must not be merged in.
    lyric.Load(std::string("zh.lrc"));
    lyric.Load(std::string("en.lrc"));
    EXPECT_TRUE(lyric.GetItems().empty());
    fetcher.Reply("en.lrc", "[00:01.00]hello");
    fetcher.Reply("zh.lrc", "[00:01.00]你好\n[00:02.00]地球");
    EXPECT_EQ(Timed(lyric), (Items{{1000, "hello"}}));
    EXPECT_TRUE(log.Contains("[Lyric] stale lyric dropped, a newer load replaced it : zh.lrc"));

    // Older reply first: it is dropped and the newer one lands.
    lyric.Load(std::string("a.lrc"));
    lyric.Load(std::string("b.lrc"));
    fetcher.Reply("a.lrc", "[00:01.00]a");
    // The "hello" line of the round before is gone as well: starting a load clears the lines at
    // once, without waiting for a reply.
    EXPECT_TRUE(lyric.GetItems().empty());
    fetcher.Reply("b.lrc", "[00:01.00]b");
    EXPECT_EQ(Timed(lyric), (Items{{1000, "b"}}));

    // A load without a path also outdates what is still in flight.
    lyric.Load(std::string("c.lrc"));
    lyric.Load(std::nullopt);
    fetcher.Reply("c.lrc", "[00:01.00]c");
    EXPECT_TRUE(lyric.GetItems().empty());

    int begin = log.IndexOf("[Lyric] Load lyric begin : zh.lrc");
    EXPECT_GE(begin, 0);
    // The search starts at the begin message. If no end message followed, the result would not be
    // greater than begin.
    EXPECT_GT(log.IndexOf("[Lyric] Load lyric end", begin), begin);
}

TEST(Lyric, ReplyAfterTheLyricIsGoneIsIgnored) {
    PendingFetcher fetcher;
    {
        Lyric lyric;
        lyric.SetFetcher(&fetcher);
        lyric.Load(std::string("late.lrc"));
    }
    // The fetcher outlives the Lyric, so the callback is still waiting and does run here. It has
    // to notice that its owner is gone and touch nothing of it.
    fetcher.Reply("late.lrc", "[00:01.00]late");
    SUCCEED();
}

TEST(Lyric, MissingPathOrSourceLogsAnErrorAndLeavesNoLines) {
    engine::LogCapture log;
    Lyric lyric;
    // Starts with one line in place, so that the empty list further down shows that a load without
    // a path clears what was there.
    LoadText(lyric, "[00:01.00]a");
    ASSERT_EQ(lyric.GetItems().size(), 1u);

    log.Clear();
    lyric.Load(std::nullopt);
    EXPECT_TRUE(lyric.GetItems().empty());
    EXPECT_TRUE(log.ContainsError("[Lyric] file path is null"));
    EXPECT_FALSE(log.Contains("Load lyric begin"));

    // Without any fetcher (no asset loader yet) the load ends in an error, not a crash.
    ASSERT_EQ(Lyric::DefaultFetcher(), nullptr);
    log.Clear();
    lyric.Load(std::string("x.lrc"));
    EXPECT_TRUE(log.ContainsError("x.lrc"));

    // The default fetcher serves every Lyric that has none of its own.
    PendingFetcher shared;
    Lyric::SetDefaultFetcher(&shared);
    lyric.Load(std::string("y.lrc"));
    // Load has already handed over its request, so the default can be removed before the reply
    // comes. It must be removed before shared goes out of scope, or later loads would use a dead
    // pointer.
    Lyric::SetDefaultFetcher(nullptr);
    ASSERT_EQ(shared.pending.size(), 1u);
    shared.Reply("y.lrc", "[00:04.00]y");
    EXPECT_EQ(Timed(lyric), (Items{{4000, "y"}}));
}

TEST(Lyric, PrintInfoDumpsHeaderAndLines) {
    Lyric lyric;
    LoadText(lyric,
             "[ti:Earth]\n[ar:A]\n[al:B]\n[au:C]\n[by:D]\n[offset:5]\n[length:12]\n"
             "[00:01.00]one\n[01:02.00]two");
    // The capture begins after the load, so the log holds just the single record that PrintInfo
    // writes for the whole dump.
    engine::LogCapture log;
    lyric.PrintInfo();
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].level, engine::LogLevel::Info);
    // The printed times include the offset of 5: 1000 becomes 0:01.005 and 62000 becomes 1:02.005.
    // The arrow gives the end of each line, which for the last one is words instead of a time.
    EXPECT_EQ(log.Records()[0].text,
              "[Lyric] title: Earth\n"
              "artist: A\n"
              "album: B\n"
              "author:C\n"
              "by: D\n"
              "offset: 5\n"
              "length: 12\n"
              "[index: 000] [0:01.005]one     -> [1:02.005]\n"
              "[index: 001] [1:02.005]two     -> end time stamp\n");
}

TEST(Lyric, FileTextInTheLogKeepsToTheProgramsOwnLines) {
    Lyric lyric;
    // A CRLF file, with a terminal sequence in its title.
    LoadText(lyric, "[ti:Earth\x1b[2J]\r\n[00:01.00]one\r\n");
    engine::LogCapture log;
    lyric.PrintInfo();
    ASSERT_EQ(log.Records().size(), 1u);
    const std::string& text = log.Records()[0].text;
    // Control characters from the file are written as visible escapes, so lyric text cannot steer
    // a terminal or fake extra log lines. The line breaks counted below are then just those
    // PrintInfo adds itself.
    EXPECT_EQ(text.rfind("[Lyric] title: Earth\\u001B[2J\nartist: \n", 0), 0u) << text;
    EXPECT_NE(text.find("[0:01.000]one\\r     -> "), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\r\x1b"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << "seven header lines and one lyric line";
}

TEST(Lyric, TimestampToString) {
    // Minutes are not carried into hours, so 3723004 prints as 62 minutes, 3 seconds and 4
    // milliseconds. Division rounds toward zero, which splits -1500 into -1 second and -500
    // milliseconds, each with its own sign.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "[0:00.000]"},
        {62003, "[1:02.003]"},
        {3723004, "[62:03.004]"},
        {-1500, "[0:-01.-500]"},  // a negative offset can push the first line before zero
        {LyricItem::INVALID_TIME_STAMP, "end time stamp"},
    };
    for (auto [t, text] : cases) EXPECT_EQ(Lyric::TimestampToString(t), text) << t;
}

TEST(Lyric, WrapStringWithColorTag) {
    // Colour parts are limited to 0 to 255 before they are written as two upper-case hex digits:
    // 300 becomes FF, -5 becomes 00 and 16 becomes 10.
    EXPECT_EQ(Lyric::WrapStringWithColorTag("a", 300, -5, 16), "<color=#FF0010>a</color>");
    EXPECT_EQ(Lyric::WrapStringWithColorTag(std::string("你好"), 171, 205, 239), "<color=#ABCDEF>你好</color>");
    // A missing text gives an empty string, not an empty pair of colour tags.
    EXPECT_EQ(Lyric::WrapStringWithColorTag(std::nullopt, 1, 2, 3), "");
}

}  // namespace
