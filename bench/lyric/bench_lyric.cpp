// Parsing a long narration's lyric (500 timed lines) and the per-tick line lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/audio/Lyric.h"

namespace {

// A file shaped like the narration lyrics: a header, then one Chinese sentence every ~2.4 s.
std::string MakeLyric(int lines) {
    std::string text = "[ti:地球]\n[ar:讲解]\n[al:知识百科]\n[by:globe]\n[offset:-100]\n";
    for (int i = 0; i < lines; ++i) {
        int ms = 1000 + i * 2400;
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
        text += tag;
        text += "第" + std::to_string(i + 1) + "句：地球是太阳系中由内及外的第三颗行星，是我们的家园。\n";
    }
    return text;
}

void BM_ParseLyric500(benchmark::State& state) {
    const std::string text = MakeLyric(500);
    Lyric lyric;
    for (auto _ : state) {
        lyric.ParseText(text);  // cut, parse every line, sort and link
        benchmark::DoNotOptimize(lyric.GetItems().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_ParseLyric500)->Unit(benchmark::kMicrosecond);

// What the 0.1 s tick pays: one lookup at a position late in the narration.
void BM_SearchCurrentItem500(benchmark::State& state) {
    Lyric lyric;
    lyric.ParseText(MakeLyric(500));
    int64_t t = 1000 + 450 * 2400;
    for (auto _ : state) benchmark::DoNotOptimize(lyric.SearchCurrentItem(t));
}
BENCHMARK(BM_SearchCurrentItem500);

}  // namespace
