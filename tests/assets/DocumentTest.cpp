/*
 * Builds engine objects from YAML texts and checks their fields, references, templates and errors.
 * RegisterProbe makes a test component known to the asset registry, and that component notes what
 * it could see when it was created, which shows whether its fields were set in time. The document
 * tests share a fixture whose item resolver is global and is removed again afterwards. The scene
 * file tests start their own engine over a temporary directory, so they register the component and
 * stop the engine themselves.
 */
#include "assets/AuthoringError.h"
#include "assets/Document.h"
#include "assets/Registry.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/Text.h"

#include <filesystem>
#include <fstream>

namespace vtest {
namespace {

// A catalogue record as the application has them: an engine object found by id.
class Record : public engine::Object {
public:
    explicit Record(std::string recordId) : id(std::move(recordId)) {}
    std::string id;
};

enum class Mood { Calm, Loud };

// Written in a document as a nested map under the field's name.
struct Tuning {
    float speed = 0;
    std::vector<std::string> tags;
    Mood mood = Mood::Calm;
};

// A component with one field of each kind an author can write.
class Probe : public engine::Component {
public:
    // The probe only records what it sees at creation, so it asks for no frame updates.
    Probe() : Component(engine::FrameUpdates::No) {}
    std::string title;
    int count = 0;
    // Unsigned, so that a negative number in a document is out of range rather than of the wrong
    // kind.
    unsigned small = 0;
    engine::Color tint;
    engine::Ref<ui::Label> label;
    engine::Ref<engine::SceneObject> self;
    std::vector<engine::Ref<engine::SceneObject>> targets;
    engine::Ref<Record> record;
    Tuning tuning;
    // Takes the name of a template and receives its shared prototype, whereas `label` takes the
    // path of an object in the document.
    engine::Ref<ui::Label> prefab;

    // What the component saw when it was created: its fields must all be set by then.
    std::string seenAtCreate;

protected:
    void OnCreate() override {
        // Joins title, label text and record id with bars, for example "Hello|from the file|S1". A
        // missing reference leaves a placeholder, so one comparison covers all three.
        seenAtCreate = title + "|" + (label ? label->Text() : "no label") + "|" + (record ? record->id : "no record");
    }
};

// Runs once for the fixture's suite and again in each scene file test, so in a single process the
// registry has to accept the same names repeatedly.
void RegisterProbe() {
    assets::RegisterEnum<Mood>("Mood", {{"Calm", Mood::Calm}, {"Loud", Mood::Loud}});
    assets::RegisterStruct<Tuning>("Tuning", [](auto& f) {
        f.Field("speed", &Tuning::speed).Field("tags", &Tuning::tags).Field("mood", &Tuning::mood);
    });
    // The order of the fields matters to a test: the error for an unknown field is expected to
    // list them starting with "title, count".
    assets::RegisterComponent<Probe>("Probe", [](auto& f) {
        f.Field("title", &Probe::title)
            .Field("count", &Probe::count)
            .Field("small", &Probe::small)
            .Field("tint", &Probe::tint)
            .Field("label", &Probe::label)
            .Field("self", &Probe::self)
            .Field("targets", &Probe::targets)
            .Field("record", &Probe::record)
            .Field("tuning", &Probe::tuning)
            .Prototype("prefab", &Probe::prefab);
    });
}

class DocumentTest : public FrameFixture {
protected:
    static void SetUpTestSuite() { RegisterProbe(); }

    DocumentTest() {
        // The only record there is: "S1" resolves and any other id, such as "S9", does not.
        records.push_back(engine::Engine::Current().New<Record>("S1"));
        // Looks through the list at each call, so records added later are found too. Null means
        // unknown and ends in an authoring error with a line number.
        assets::SetItemResolver([this](const std::string& id) -> engine::Object* {
            for (Record* r : records)
                if (r->id == id) return r;
            return nullptr;
        });
    }
    // The resolver captures this fixture, so it must not stay installed once the fixture is gone.
    ~DocumentTest() override { assets::SetItemResolver(nullptr); }

    std::vector<engine::SceneObject*> Build(const std::string& yaml) {
        // The second argument is only the name that errors carry; no such file is read.
        return assets::Document::Parse(yaml, "test.yaml").Build();
    }

    std::vector<Record*> records;
};

TEST_F(DocumentTest, FieldsAndReferencesAreSetBeforeTheComponentIsCreated) {
    // Shows each form of path: "Panel/Caption" starts at a root, "." is the object itself,
    // "./Caption" goes down from it and "../Other" goes to a neighbour. Several targets stand
    // further down in the text than the Probe, so references can be resolved only after all
    // objects are known.
    auto roots = Build(R"(objects:
  - name: Panel
    components:
      - type: Probe
        title: Hello
        count: -3
        small: 7
        tint: "#FF000080"
        label: Panel/Caption
        self: .
        targets: [./Caption, "../Other", Other/Deep]
        record: S1
        tuning: {speed: 2.5, tags: [a, b], mood: Loud}
    children:
      - name: Caption
        components:
          - {type: Label, text: "from the file"}
  - name: Other
    children:
      - {name: Deep, active: false}
)");
    ASSERT_EQ(roots.size(), 2u);
    auto* probe = roots[0]->GetComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    // The label belongs to a child declared after the Probe, yet its text was already there when
    // the Probe was created.
    EXPECT_EQ(probe->seenAtCreate, "Hello|from the file|S1");
    EXPECT_EQ(probe->count, -3);
    EXPECT_EQ(probe->small, 7u);
    EXPECT_FLOAT_EQ(probe->tint.r, 1);
    // The last two digits of the colour are alpha: 0x80 is 128, so 128 / 255, about 0.5.
    EXPECT_FLOAT_EQ(probe->tint.a, 128 / 255.0f);
    EXPECT_EQ(probe->self.Get(), roots[0]);
    ASSERT_EQ(probe->targets.size(), 3u);
    EXPECT_EQ(probe->targets[0]->Name(), "Caption");
    // A root has no parent object, so ".." from Panel leads to the top of the document, where
    // Other stands.
    EXPECT_EQ(probe->targets[1].Get(), roots[1]);
    EXPECT_EQ(probe->targets[2]->Name(), "Deep");
    EXPECT_FALSE(probe->targets[2]->ActiveSelf());
    EXPECT_EQ(probe->tuning.speed, 2.5f);
    EXPECT_EQ(probe->tuning.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(probe->tuning.mood, Mood::Loud);
    // A canvas element gets a rect transform: the label's object sits under a plain one here.
    EXPECT_EQ(ui::RectOf(roots[0]), nullptr);
}

TEST_F(DocumentTest, ErrorsNameTheFileTheLineAndTheProblem) {
    // An object whose field holds lists in lists, `levels` deep, on line 2.
    auto nested = [](int levels) {
        // With two levels the field reads `active: [[]]`.
        return "objects:\n  - {name: A, active: " + std::string(static_cast<std::size_t>(levels), '[') +
               std::string(static_cast<std::size_t>(levels), ']') + "}\n";
    };
    // Named variables, because the table below keeps only pointers into these strings and they
    // must live as long as it does.
    const std::string pastTheParser = nested(10000), pastOurs = nested(300);
    // Lines count from 1, and `problem` is a piece of the message, not the whole of it.
    struct Case {
        const char* yaml;
        int line;
        const char* problem;
    } cases[] = {
        {"objects:\n  - name: A\n    components: [\n", 4, ""},  // bad YAML (the parser's own words)
        {"objects: []\nscenes: []\n", 2, "unknown key 'scenes'"},
        {"objects:\n  - name: A\n    colour: red\n", 3, "unknown key 'colour' of an object"},
        {"objects:\n  - active: true\n", 2, "an object needs a name"},
        {"objects:\n  - name: A\n    components:\n      - type: Lable\n", 4, "unknown component type 'Lable'"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        titel: x\n", 5,
         "unknown field 'titel' of Probe (known: title, count"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        count: many\n", 5,
         "expected a whole number, found 'many'"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        small: -1\n", 5,
         "outside 0..4294967295"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        label: A/Nowhere\n", 5,
         "no object at path 'A/Nowhere'"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        label: .\n", 5,
         "the object at '.' has no Label"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        record: S9\n", 5,
         "no catalogue item with id 'S9'"},
        {"objects:\n  - name: A\n    components:\n      - type: Probe\n        tuning: {mood: Angry}\n", 5,
         "unknown value 'Angry' (known: Calm, Loud)"},
        {"objects:\n  - name: A\n    components:\n      - type: Image\n        sprite: Pictures/none\n", 5,
         "Pictures/none"},
        {"objects:\n  - name: A\n    template: Missing\n", 3, "no template named 'Missing'"},
        {"templates:\n  - name: Loop\n    children:\n      - {template: Loop, name: Again}\nobjects:\n"
         "  - {template: Loop, name: A}\n",
         4, "templates nest too deep (does 'Loop' contain itself?)"},
        {"templates:\n  - name: Plain\nobjects:\n  - {template: Plain, name: A, rect: {width: 5}}\n", 4,
         "has no rect to set"},
        // Nesting: past the parser's own guard, and past ours only.
        {pastTheParser.c_str(), 2, "nested deeper than 256 levels"},
        {pastOurs.c_str(), 2, "nested deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        try {
            Build(c.yaml);
            // ADD_FAILURE does not return, so the remaining cases still run when one of them
            // fails.
            ADD_FAILURE() << "no error for:\n" << c.yaml;
        } catch (const assets::AuthoringError& e) {
            EXPECT_EQ(e.File(), "test.yaml");
            EXPECT_EQ(e.Line(), c.line) << e.what();
            // An empty `problem` is found in any message, so the case with broken YAML checks only
            // the file and the line.
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with, say, "test.yaml:3:".
            EXPECT_EQ(std::string(e.what()).rfind("test.yaml:" + std::to_string(c.line) + ":", 0), 0u) << e.what();
        }
    }
}

TEST_F(DocumentTest, AFailedBuildLeavesNothingBehind) {
    // "Kept" is valid and comes before the broken object, so a build that stopped halfway could
    // leave it in the engine.
    EXPECT_THROW(Build("objects:\n  - name: Kept\n  - name: Broken\n    components:\n      - type: Nope\n"),
                 assets::AuthoringError);
    // Lets a destruction that waits for the end of the frame finish before the search.
    RunFrames(1);
    for (auto& o : engine::Engine::Current().SceneObjects()) EXPECT_NE(o->Name(), "Kept");
}

TEST_F(DocumentTest, ItemReferencesNeedTheResolver) {
    // Undoes what the fixture installed. The record "S1" still exists, so only the missing
    // resolver can cause the error.
    assets::SetItemResolver(nullptr);
    try {
        Build("objects:\n  - name: A\n    components:\n      - {type: Probe, record: S1}\n");
        ADD_FAILURE();
    } catch (const assets::AuthoringError& e) {
        EXPECT_NE(std::string(e.what()).find("no item resolver"), std::string::npos) << e.what();
    }
}

TEST_F(DocumentTest, TemplatesKeepLocalOrWorldPlacement) {
    // Inside a template a path may begin with the template's own name, as "Marker/Tip" does. It
    // has to lead to the right child even when two copies of Marker exist, as they do below.
    auto doc = assets::Document::Parse(R"(templates:
  - name: Marker
    position: [10, 0, 0]
    components:
      - {type: Probe, self: ., targets: [Marker/Tip]}
    children:
      - name: Tip
)",
                                       "markers.yaml");
    // Parsing alone does not publish the templates; the lookup by name below needs this call.
    doc.Register();
    auto* parent = engine::SceneObject::Create("Parent");
    parent->GetTransform()->LocalPosition({100, 0, 0});

    const assets::Template& marker = assets::TemplateLibrary::Get("Marker");
    engine::SceneObject* local = marker.Instantiate(parent->GetTransform());
    engine::SceneObject* world = marker.Instantiate(parent->GetTransform(), engine::WorldPositionStays::Yes);
    // The authored 10 is local to the parent at 100, which gives 110. The other copy keeps 10 as
    // its world position, so its local position becomes -90.
    EXPECT_EQ(local->GetTransform()->Position().x, 110);
    EXPECT_EQ(world->GetTransform()->Position().x, 10);
    EXPECT_EQ(world->GetTransform()->Parent(), parent->GetTransform());
    // Each copy's references point into that copy.
    EXPECT_EQ(local->GetComponent<Probe>()->targets[0]->GetTransform()->Parent(), local->GetTransform());
    EXPECT_EQ(world->GetComponent<Probe>()->self.Get(), world);
    EXPECT_THROW(assets::TemplateLibrary::Get("Nothing"), std::runtime_error);
}

TEST_F(DocumentTest, APrototypeStaysInertAndItsClonesComeAlive) {
    // The document is a temporary and gone after this statement, so the library keeps the
    // templates on its own.
    assets::Document::Parse(
        "templates:\n  - name: Caption\n    components:\n      - {type: Label, text: cloned}\n"
        "  - name: Plain\n",
        "prefabs.yaml")
        .Register();
    auto roots = Build("objects:\n  - name: Pool\n    components:\n      - {type: Probe, prefab: Caption}\n");
    ui::Label* prefab = roots[0]->GetComponent<Probe>()->prefab.Get();
    ASSERT_NE(prefab, nullptr);
    // Inactive, so the components of the prototype are not brought to life; only clones of it are
    // used.
    EXPECT_FALSE(prefab->Owner()->ActiveInHierarchy());
    // Either the prototype itself or the object at the top of its tree may carry the mark that
    // keeps it across scenes.
    EXPECT_TRUE(prefab->Owner()->Persistent() || prefab->GetTransform()->Root()->Owner()->Persistent());
    EXPECT_EQ(assets::TemplateLibrary::Prototype("Caption"), prefab->Owner());  // made once

    // The new parent is an active object, which is what brings the clone to life.
    engine::SceneObject* copy = engine::SceneObject::Instantiate(*prefab->Owner(), roots[0]->GetTransform());
    EXPECT_TRUE(copy->ActiveInHierarchy());
    EXPECT_EQ(copy->GetComponent<ui::Label>()->Text(), "cloned");

    try {
        Build("objects:\n  - name: Pool\n    components:\n      - {type: Probe, prefab: Plain}\n");
        ADD_FAILURE();
    } catch (const assets::AuthoringError& e) {
        // The fourth line holds the Probe with its `prefab` field: the error points to where the
        // template is used, not to where it was written.
        EXPECT_EQ(e.Line(), 4);
        EXPECT_NE(std::string(e.what()).find("the template has no Label"), std::string::npos) << e.what();
    }
}

TEST_F(DocumentTest, AnObjectMayBeBuiltFromATemplateAndAdjusted) {
    // Templates in the same document can be used without registering them. A name, an active flag
    // or children written next to `template` adjust that one copy.
    auto roots = Build(R"(templates:
  - name: Row
    components:
      - {type: Probe, title: from the template, self: .}
    children:
      - name: Cell
objects:
  - name: Table
    children:
      - {template: Row, name: First}
      - template: Row
        name: Second
        active: false
        children:
          - name: Extra
)");
    auto* table = roots[0]->GetTransform();
    ASSERT_EQ(table->ChildCount(), 2);
    engine::SceneObject* first = table->GetChild(0)->Owner();
    engine::SceneObject* second = table->GetChild(1)->Owner();
    EXPECT_EQ(first->Name(), "First");
    EXPECT_EQ(first->GetComponent<Probe>()->seenAtCreate, "from the template|no label|no record");
    // The "." in the template means the copy, even though the copy now has another name.
    EXPECT_EQ(first->GetComponent<Probe>()->self.Get(), first);
    EXPECT_FALSE(second->ActiveSelf());
    EXPECT_NE(second->GetTransform()->Find("Cell"), nullptr);
    // Children given at the place of use are added to those of the template, so Cell and Extra are
    // both there.
    EXPECT_NE(second->GetTransform()->Find("Extra"), nullptr);
}

TEST(SceneFiles, ASceneFileBuildsItsSceneWhenLoaded) {
    // A plain TEST has no suite setup, so the component is registered here.
    RegisterProbe();
    auto dir = MakeTempDirectory("vellor-assets");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the engine reads it.
    std::ofstream(dir / "Start.yaml")
        << "objects:\n  - name: Root\n    components:\n      - {type: Probe, title: loaded}\n";
    TestEngine run(engine::EngineOptions{.resourcesDirectory = dir});
    assets::RegisterSceneResource("Start", "Start");
    engine::Scene scene = engine::SceneManager::LoadScene("Start");
    engine::SceneObject* root = engine::SceneObject::Find("Root");
    ASSERT_NE(root, nullptr);
    // The objects must belong to the scene that was loaded, not merely exist in the engine.
    EXPECT_EQ(root->GetScene(), scene);
    EXPECT_EQ(root->GetComponent<Probe>()->seenAtCreate, "loaded|no label|no record");

    // Errors name the file the resource came from.
    std::ofstream(dir / "Broken.yaml") << "objects:\n  - name: A\n    components:\n      - type: Nope\n";
    assets::RegisterSceneResource("Broken", "Broken");
    try {
        // The authoring error passes through LoadScene to the caller.
        engine::SceneManager::LoadScene("Broken");
        ADD_FAILURE();
    } catch (const assets::AuthoringError& e) {
        EXPECT_EQ(e.File(), "Broken.yaml");  // as authors name it: from the resources folder
        EXPECT_EQ(e.Line(), 4);
    }
    // The engine stops first, so nothing of it still uses the directory when it is removed.
    run.Stop();
    std::filesystem::remove_all(dir);
}

// Files parsed ahead on a worker build as if parsed where they are used: a file changed since
// is read as it is now, and a file that does not parse fails at its place when it is used.
TEST(SceneFiles, FilesParsedAheadBuildAsTheyAreWhenUsed) {
    RegisterProbe();
    auto dir = MakeTempDirectory("vellor-assets");
    auto scene = [](const std::string& title) {
        // The title goes into the YAML as it is, so it has to be a plain word without special
        // characters.
        return "objects:\n  - name: Root\n    components:\n      - {type: Probe, title: " + title + "}\n";
    };
    std::ofstream(dir / "Ahead.yaml") << scene("ahead");
    std::ofstream(dir / "Changed.yaml") << scene("before");
    std::ofstream(dir / "Bad.yaml") << "objects:\n  - name: [unclosed\n";
    TestEngine run(engine::EngineOptions{.resourcesDirectory = dir});
    // Each entry pairs the path to read with the name errors should show. The unreadable file must
    // not fail here, only where it is used.
    assets::Document::Prefetch({{dir / "Ahead.yaml", "Ahead.yaml"}, {dir / "Changed.yaml", "Changed.yaml"}, {dir / "Bad.yaml", "Bad.yaml"}});
    // Whichever version the worker read, the build below must see this one. The two titles differ
    // in length, so the size of the file changes along with its content.
    std::ofstream(dir / "Changed.yaml") << scene("after");

    struct Case {
        const char* resource;
        const char* seen;
    } cases[] = {{"Ahead", "ahead|no label|no record"}, {"Changed", "after|no label|no record"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        std::vector<engine::SceneObject*> roots = assets::Document::FromResource(c.resource).Build();
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots[0]->GetComponent<Probe>()->seenAtCreate, c.seen);
        // Removes this case's root, so the next one starts without it.
        engine::Destroy(roots[0]);
    }
    try {
        // Parsing happens in FromResource, so the error comes without a call to Build.
        assets::Document::FromResource("Bad");
        ADD_FAILURE();
    } catch (const assets::AuthoringError& e) {
        EXPECT_EQ(e.File(), "Bad.yaml");
        EXPECT_EQ(e.Line(), 3);
    }
    run.Stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vtest
