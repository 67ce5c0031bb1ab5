#pragma once
// The records of the category browser's local files and of the category service's answers,
// which share one envelope (state, message, content, success). A key missing from the JSON
// keeps its default; lat and lng stay texts until a place is put on the globe.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One place of a category file; a country of the country file has the same fields.
struct EarthExplainList {
    std::string name;
    int explainId = 0;
    std::string coverImg;
    int type = 0;
    std::string earthShowImg;
    int isModel = 0;
    std::string modelImgUrl;
    std::string modelUrl;
    std::string categoryName;
    int isSelected = 0;
    std::string lat;
    std::string lng;
    std::string audioUrl;
    int duration = 0;
    std::vector<std::string> audioText;
};
using CountryList = EarthExplainList;
using EarthExplainListItem = EarthExplainList;

struct EarthExplainListData {
    std::vector<::EarthExplainList> EarthExplainList;
    int hasMore = 0;
};

struct RootModel {
    int state = 0;
    std::string message;
    EarthExplainListData content;
    bool success = false;
};

struct CountrysData {
    std::string countryCategory;
    std::vector<CountryList> countryList;
};
struct CountryListData {
    std::vector<CountrysData> Countrys;
};
struct RootCountry {
    int state = 0;
    std::string message;
    CountryListData content;
    bool success = false;
};

// Null with `error` set when the text is not a JSON object. The paged category answer's
// records (audioText one text, not a list of lines) decode into the same records.
std::optional<RootModel> DecodeRootModel(std::string_view json, std::string* error = nullptr);
std::optional<RootCountry> DecodeRootCountry(std::string_view json, std::string* error = nullptr);

// A decimal-degree text as a number; empty when it is none (the place is then not put anywhere).
std::optional<float> Degrees(const std::string& text);

// "a/b/name.png" -> "name.png"; "name.png" -> "name".
std::string FileNameOf(const std::string& path);
std::string StemOf(const std::string& path);
