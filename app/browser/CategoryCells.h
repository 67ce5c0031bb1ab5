#pragma once
// The cells of the category lists: a cover picture and a name; a tap marks the place on the
// globe and flies there. Every category's cell behaves alike and differs only by its list.
#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/scene/AssetRefs.h"
#include "engine/ui/ScrollRect.h"

namespace engine {
class Text;
class UIImage;
}  // namespace engine

// A name longer than `limit` characters shows its first `keep` and "..." (a category cell keeps
// 8 of more than 9, a country cell 4 of more than 4).
std::string ShortName(const std::string& name, int limit, int keep);

class CategoryCell : public engine::Behaviour, public engine::IScrollCell {
public:
    engine::Ref<engine::Text> txt;
    engine::Ref<engine::UIImage> img;

    void Awake() override;
    void ScrollCellIndex(int idx) override;

protected:
    virtual int ListId() const = 0;
    virtual const RootModel& Source() const;
    virtual void OnClick(const EarthExplainList& item, int idx);
};

// The featured places: they bounce their own globe marker instead of the highlight.
class JingXuan : public CategoryCell {
protected:
    int ListId() const override { return 0; }
    void OnClick(const EarthExplainList& item, int idx) override;
};

#define GLOBE_CATEGORY_CELL(Name, Id)              \
    class Name : public CategoryCell {             \
    protected:                                     \
        int ListId() const override { return Id; } \
    };
GLOBE_CATEGORY_CELL(ParkItem, 3)
GLOBE_CATEGORY_CELL(AnimalItem, 4)
GLOBE_CATEGORY_CELL(MuseumItem, 5)
GLOBE_CATEGORY_CELL(MonumentItem, 6)
GLOBE_CATEGORY_CELL(ReligioustItem, 7)
GLOBE_CATEGORY_CELL(VacationItem, 8)
GLOBE_CATEGORY_CELL(FilmItem, 9)
GLOBE_CATEGORY_CELL(MemorialItem, 10)
GLOBE_CATEGORY_CELL(RedItem, 11)
GLOBE_CATEGORY_CELL(NaturalItem, 12)
#undef GLOBE_CATEGORY_CELL

// A cell of the 3D model list: the model's picture and name; a tap opens the model view.
class Model3DItem : public CategoryCell {
protected:
    int ListId() const override { return -1; }
    const RootModel& Source() const override;
    void OnClick(const EarthExplainList& item, int idx) override;
};
