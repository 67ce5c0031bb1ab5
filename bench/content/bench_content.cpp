// Decoding a knowledge document of about 2 MB into its records. The document is built from
// one realistic item repeated, with narration paragraphs, escapes and Chinese text as the
// service sends them; bytes per second is the figure to read.
#include <benchmark/benchmark.h>

#include <string>

#include "app/content/ContentDecoder.h"

namespace {

// 2 x 1048576 = 2097152 bytes. This is a lower bound, since Document stops at the first whole
// category that reaches it.
constexpr size_t kTargetBytes = 2u << 20;

// Builds one record whose number, 1000 + i, appears in both name and explainId, so that records
// differ. The flag writes the coordinates as JSON numbers or as quoted strings.
std::string Item(int i, bool numericCoordinates) {
    std::string id = std::to_string(1000 + i);
    std::string lat = numericCoordinates ? "30.66" : "\"30.66\"";
    std::string lng = numericCoordinates ? "104.07" : "\"104.07\"";
    // In these raw strings \n and \" stay as two characters each, so they reach the decoder as
    // JSON escapes that it has to resolve.
    return R"({"name":"大熊猫)" + id + R"(","explainId":)" + id +
           R"(,"coverImg":"cover/dxm.png","type":2,"earthShowImg":"earth/dxm.png","isModel":1,)"
           R"("modelImgUrl":"model/dxm.png","modelUrl":"DXM_DXM","categoryName":"动物","isSelected":0,"lat":)" +
           lat + R"(,"lng":)" + lng +
           R"(,"altitude":2,"audioUrl":"audio/dxm_cn.mp3","duration":95,"audioText":[)"
           R"("大熊猫是中国特有的珍稀动物，主要生活在四川、陕西和甘肃的山区。",)"
           R"("它们的身体胖乎乎的，毛色黑白相间，最喜欢吃的食物是竹子。\n一只成年大熊猫每天要吃十几公斤竹子。",)"
           R"("大熊猫性格温顺，被称为\"国宝\"，是世界自然基金会的形象大使。"],)"
           R"("nameEn":"Giant Panda","nameAudio":"audio/dxm_name.mp3","nameEnAudio":"audio/dxm_name_en.mp3",)"
           R"("subtitleUrl":"lrc/dxm_cn.lrc","audioEnUrl":"audio/dxm_en.mp3","durationEn":88,)"
           R"("audioTextEn":"The giant panda lives in the mountains of central China. It eats bamboo for about)"
           R"( fourteen hours a day and is a symbol of wildlife protection around the world.",)"
           R"("subtitleEnUrl":"lrc/dxm_en.lrc","backgroundMusic":"music/forest.mp3","isDynamicDiagram":1,)"
           R"("country":"中国","city":"成都"})";
}

// Adds categories of 100 items until the target size is reached. The size is checked only between
// categories, so the result can run past the target by up to one category. The item number carries
// on across categories and doesn't repeat.
std::string Document(bool numericCoordinates) {
    std::string doc = R"({"state":200,"message":"成功","success":true,"content":[)";
    int category = 0;
    int item = 0;
    while (doc.size() < kTargetBytes) {
        if (category > 0) doc += ',';
        doc +=
            R"({"id":)" + std::to_string(category + 1) + R"(,"categoryName":"动物","icon":"icon/dw.png","allData":[)";
        for (int i = 0; i < 100; ++i) {
            if (i > 0) doc += ',';
            doc += Item(item++, numericCoordinates);
        }
        doc += "]}";
        ++category;
    }
    return doc + "]}";
}

// Decodes the same text afresh in each iteration and stops at the first error, before the missing
// result could be dereferenced.
void Run(benchmark::State& state, const std::string& doc, TypeMatching matching) {
    size_t items = 0;
    for (auto _ : state) {
        auto result = Decode<Entities::Root>(doc, matching);
        if (!result) {
            state.SkipWithError(result.Error().c_str());
            return;
        }
        // Reset for each pass, so the counter gives the items of one document and not the sum over
        // the iterations.
        items = 0;
        // content and allData are dereferenced without a test; this relies on Document writing
        // both lists, the second in every category.
        for (const auto& c : *result->content) items += c.allData->size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    // Decimal megabytes: 2097152 bytes would show as about 2.1.
    state.counters["doc_MB"] = double(doc.size()) / 1e6;
    state.counters["items"] = double(items);
}

void BM_KnowledgeConverting(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the document is then built only once.
    static const std::string doc = Document(false);
    Run(state, doc, TypeMatching::Converting);
}

void BM_KnowledgeConvertingNumericCoordinates(benchmark::State& state) {
    static const std::string doc = Document(true);
    Run(state, doc, TypeMatching::Converting);
}

// Uses the same text as BM_KnowledgeConverting, with quoted coordinates, so the two differ only in
// the matching mode.
void BM_ScenicSpotsExact(benchmark::State& state) {
    static const std::string doc = Document(false);
    Run(state, doc, TypeMatching::Exact);
}

}  // namespace

BENCHMARK(BM_KnowledgeConverting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgeConvertingNumericCoordinates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenicSpotsExact)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
