/*
 * Steps a small scene frame by frame and checks what behaviours, scene objects, transforms and the
 * clock do at each point. The tests build objects in the fixture's TestWorld, act on them between
 * calls to Step, and compare the outcome. Where the order of callbacks matters, recording
 * components push a line into the fixture's list through one shared pointer, and Take hands that
 * list over and empties it. A Take that is left out carries older calls into the next comparison.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {
// Set only between SetUp and TearDown; it points at a list the running fixture owns.
std::vector<std::string>* g_calls = nullptr;

// Logs each callback as "tag.Callback", so two recorders in one scene can be told apart by their
// tags.
struct Recorder : Behaviour {
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    std::string tag;
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const char* what) {
        // The list can be gone while behaviours still live: the world ends after TearDown, so
        // callbacks made then must find null and be dropped.
        if (g_calls) g_calls->push_back(tag + "." + what);
    }
};

// Members are destroyed in reverse order, so calls goes before tw. TearDown therefore has to clear
// the pointer first, or callbacks made as the world ends would write into a dead vector.
struct LifecycleTest : ::testing::Test {
    TestWorld tw;
    std::vector<std::string> calls;
    void SetUp() override { g_calls = &calls; }
    void TearDown() override { g_calls = nullptr; }
    // The exchange leaves an empty list behind, so each comparison covers only the calls made
    // since the last Take.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using V = std::vector<std::string>;
}  // namespace

TEST_F(LifecycleTest, CallbacksRunInOrderOverALife) {
    SceneObject* o = tw.world().CreateObject("a");
    o->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent, before any frame; Start waits for the first
    // step.
    EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable"}));
    tw.Step();
    EXPECT_EQ(Take(), (V{"r.Start", "r.Update", "r.LateUpdate"}));
    tw.Step();
    EXPECT_EQ(Take(), (V{"r.Update", "r.LateUpdate"}));

    o->SetActive(false);
    // The step is here to show that an inactive object gets no Update: OnDisable is the only call
    // recorded.
    tw.Step();
    EXPECT_EQ(Take(), (V{"r.OnDisable"}));
    o->SetActive(true);
    EXPECT_EQ(Take(), (V{"r.OnEnable"}));  // no second Awake

    Destroy(o);
    EXPECT_TRUE(Take().empty());  // deferred to the end of the frame
    tw.Step();
    EXPECT_EQ(Take(), (V{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
    EXPECT_EQ(tw.world().BehaviourCount(), 0);
}

// Covers the two ways a behaviour can miss its Start: its object is inactive through a parent, or
// the behaviour itself is switched off before its first frame.
TEST_F(LifecycleTest, InactiveAndDisabledObjectsWaitForActivation) {
    SceneObject* parent = tw.world().CreateObject("p");
    parent->SetActive(false);
    SceneObject* child = tw.world().CreateObject("c", parent);
    child->AddComponent<Recorder>("child");
    auto* off = tw.world().CreateObject("d")->AddComponent<Recorder>();
    // Only the recorder on "d" has woken. The child sits under an inactive parent, so even its
    // Awake is held back until the parent is activated.
    EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable"}));
    EXPECT_TRUE(tw.world().HasPendingStarts()) << "an enabled behaviour waits for its Start";
    off->SetEnabled(false);
    EXPECT_EQ(Take(), (V{"r.OnDisable"}));
    EXPECT_FALSE(tw.world().HasPendingStarts()) << "nothing waiting that the next frame would start";
    tw.Step(2);
    EXPECT_TRUE(Take().empty()) << "no Start for an inactive object or a disabled behaviour";

    parent->SetActive(true);
    EXPECT_EQ(Take(), (V{"child.Awake", "child.OnEnable"}));
    // A loop that sleeps while nothing is due must not sleep now: the next frame starts the child.
    EXPECT_TRUE(tw.world().HasPendingStarts());
    tw.Step();
    EXPECT_EQ(Take(), (V{"child.Start", "child.Update", "child.LateUpdate"}));
    EXPECT_FALSE(tw.world().HasPendingStarts());
    EXPECT_FALSE(child->activeSelf() == false);
    // Switching the parent off leaves the child's own flag on; only the combined state,
    // activeInHierarchy, turns false.
    parent->SetActive(false);
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
}

// Creates and destroys objects from inside an Update, while the world is still going through its
// behaviours, and pins the exact order of calls that results.
TEST_F(LifecycleTest, TreeChangesDuringUpdateAreSafe) {
    struct Spawner : Behaviour {
        int frames = 0;
        SceneObject* victim = nullptr;
        void Update() override {
            // Acts in the first frame only, so a later Update could not spawn again or use the
            // victim pointer after its object has gone.
            if (++frames == 1) {
                gameObject()->world()->CreateObject("spawned")->AddComponent<Recorder>("new");
                Destroy(victim);
                Destroy(gameObject());
            }
        }
    };
    SceneObject* victim = tw.world().CreateObject("victim");
    victim->AddComponent<Recorder>("victim");
    Ref<SceneObject> victimRef = victim;
    auto* s = tw.world().CreateObject("spawner")->AddComponent<Spawner>();
    s->victim = victim;
    // Drops the victim's Awake and OnEnable, so the list below starts with the frame itself.
    Take();
    tw.Step();
    auto c = Take();
    // The victim still updates in the frame it was destroyed in; the new object starts next frame.
    EXPECT_EQ(c, (V{"victim.Start", "victim.Update", "new.Awake", "new.OnEnable", "victim.LateUpdate",
                    "victim.OnDisable", "victim.OnDestroy"}));
    EXPECT_FALSE(victimRef) << "a reference reads as null once its target is destroyed";
    EXPECT_EQ(tw.world().Find("spawner"), nullptr);
    tw.Step();
    EXPECT_EQ(Take(), (V{"new.Start", "new.Update", "new.LateUpdate"}));
}

TEST_F(LifecycleTest, FindByNameAndPath) {
    SceneObject* canvas = tw.world().CreateObject("Canvas");
    SceneObject* panel = tw.world().CreateObject("panelList", canvas);
    SceneObject* bg = tw.world().CreateObject("bg", panel);
    SceneObject* btn = tw.world().CreateObject("btnLang", bg);
    // The path starts below the object it is asked on, so "panelList" itself is not part of it.
    EXPECT_EQ(panel->transform().Find("bg/btnLang"), &btn->transform());
    EXPECT_EQ(panel->transform().Find("bg/missing"), nullptr);
    // A bare name matches at any depth, here three levels down; a leading slash makes the path
    // start at a root object.
    EXPECT_EQ(SceneObject::Find("btnLang"), btn);
    EXPECT_EQ(SceneObject::Find("/Canvas/panelList/bg"), bg);
    // Only bg is switched off; btnLang drops out of the global search because its parent is
    // inactive.
    bg->SetActive(false);
    EXPECT_EQ(SceneObject::Find("btnLang"), nullptr) << "global find sees active objects only";
    EXPECT_EQ(panel->FindChild("bg/btnLang"), btn) << "a path below an object finds inactive ones too";
    EXPECT_EQ(btn->GetPath(), "/Canvas/panelList/bg/btnLang");
}

TEST_F(LifecycleTest, ReparentingKeepsWorldOrLocalValues) {
    SceneObject* a = tw.world().CreateObject("a");
    a->transform().localPosition = Vector3(10, 0, 0);
    a->transform().localRotation = Quaternion::Euler(0, 90, 0);
    a->transform().localScale = Vector3(2, 2, 2);
    SceneObject* b = tw.world().CreateObject("b");
    b->transform().localPosition = Vector3(1, 2, 3);

    // With true the world values stay and the local ones are worked out again. The offset from a
    // is (-9, 2, 3); turned back by 90 degrees and halved, it gives a local position of (-1.5, 1,
    // -4.5), and the local scale becomes 0.5.
    b->SetParent(a, true);
    Vector3 p = b->transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    EXPECT_NEAR(b->transform().lossyScale().x, 1, 1e-5);

    SceneObject* c = tw.world().CreateObject("c");
    c->transform().localPosition = Vector3(1, 0, 0);
    // With false the local values stay, so the object moves in the world: (1,0,0) doubled and
    // turned is (0,0,-2), and adding the parent's position gives (10,0,-2).
    c->SetParent(a, false);
    // Local (1,0,0) under a parent turned 90 degrees about Y and scaled 2: +X becomes -Z.
    p = c->transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.z, -2, 1e-4);
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_EQ(c->GetSiblingIndex(), 1);
    c->transform().SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), c);

    // Without a parent, local and world position are the same, so the kept world z of -2 shows up
    // as the local one.
    c->SetParent(nullptr, true);
    EXPECT_NEAR(c->transform().localPosition.z, -2, 1e-4);
    a->SetParent(b);  // b is a's child: refused, nothing moves
    EXPECT_EQ(a->parent(), nullptr);
}

// A reference to something inside the copied tree must point at its counterpart in the copy, while
// one to an object outside keeps its target. The holder has both kinds, singly and in a list, and
// also a reference to itself.
TEST_F(LifecycleTest, InstantiateRemapsReferencesInsideTheCopy) {
    struct Holder : Behaviour {
        Ref<SceneObject> inside;
        Ref<SceneObject> outside;
        Ref<Holder> self;
        std::vector<Ref<Transform>> list;
        int value = 0;
    };
    SceneObject* outsideObj = tw.world().CreateObject("outside");
    SceneObject* orig = tw.world().CreateObject("item");
    SceneObject* label = tw.world().CreateObject("label", orig);
    auto* h = orig->AddComponent<Holder>();
    h->inside = label;
    h->outside = outsideObj;
    h->self = h;
    h->list = {&label->transform(), &outsideObj->transform()};
    h->value = 7;
    orig->transform().localPosition = Vector3(5, 0, 0);

    SceneObject* parent = tw.world().CreateObject("parent");
    SceneObject* copy = Instantiate(*orig, parent);
    ASSERT_NE(copy, nullptr);
    auto* hc = copy->GetComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_NE(hc, h);
    EXPECT_EQ(hc->inside.get(), copy->FindChild("label"));
    EXPECT_EQ(hc->outside.get(), outsideObj);
    EXPECT_EQ(hc->self.get(), hc);
    EXPECT_EQ(hc->list[0].get(), &copy->FindChild("label")->transform());
    EXPECT_EQ(hc->list[1].get(), &outsideObj->transform());
    EXPECT_EQ(hc->value, 7);
    EXPECT_EQ(copy->parent(), parent);
    // The local position is carried over as it is, under the new parent.
    EXPECT_EQ(copy->transform().localPosition.x, 5);
    EXPECT_NE(copy->GetInstanceID(), orig->GetInstanceID());
}

TEST_F(LifecycleTest, TimeAdvancesByFixedFrames) {
    tw.Step(60);
    EXPECT_EQ(Time::frameCount, 60);
    EXPECT_NEAR(Time::time, 1.0, 1e-5);
    Time::timeScale = 0.5f;
    // These 60 frames add 0.5 s of scaled time but a full second of unscaled time, hence 1.5 and
    // 2.0 below. deltaTime is the scaled step.
    tw.Step(60);
    EXPECT_NEAR(Time::time, 1.5, 1e-6);
    EXPECT_NEAR(Time::unscaledTime, 2.0, 1e-6);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.5f / 60.0f);
}

namespace {
struct WideTransform : Transform {
    float width = 0;
};
struct PointsAtWide : Behaviour {
    Ref<WideTransform> wide;
};
// Registers the type by name, which the lookup in the test below needs, and lists width as its
// field.
GLOBE_COMPONENT(WideTransform, FIELD(width));
}  // namespace

TEST_F(LifecycleTest, InstantiateKeepsADerivedTransform) {
    SceneObject* orig = tw.world().CreateObject("panel");
    auto made = ComponentRegistry::Find("WideTransform")->create();
    // The registry's object is released into a new owner that is passed to ReplaceTransform. The
    // casts are unchecked and hold only because "WideTransform" creates exactly that type.
    auto* wide = static_cast<WideTransform*>(
        orig->ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(made.release()))));
    wide->width = 88;
    wide->localPosition = Vector3(1, 2, 3);
    orig->AddComponent<PointsAtWide>()->wide = wide;

    SceneObject* copy = Instantiate(*orig);
    // The cast gives null if the copy was built with a plain Transform, which would also lose
    // width.
    auto* copied = dynamic_cast<WideTransform*>(&copy->transform());
    ASSERT_NE(copied, nullptr) << "a UI rect transform must stay one in the copy";
    EXPECT_EQ(copied->width, 88);
    EXPECT_EQ(copied->localPosition.y, 2);
    // The reference is typed to the derived transform and must follow to the copy's own one, not
    // stay on the original's.
    EXPECT_EQ(copy->GetComponent<PointsAtWide>()->wide.get(), copied);
}
