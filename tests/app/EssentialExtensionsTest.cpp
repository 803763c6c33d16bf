/*
 * Exercises a set of free helper functions: lazy enumeration, list and neighbour lookups, text and
 * number conversions, and operations on scene objects. The sequence tests use ProbedSource to see
 * how much was read and whether a walk was released, with Collect and Pairs turning lazy results
 * into vectors. The text tests are mostly tables of input and expected output. The scene tests
 * derive from SceneExtensions, which supplies a scene and small meshes, and they run a frame after
 * Destroy before they look at the result.
 */
#include "app/EssentialExtensions.h"

#include "engine/Scene.h"
#include "ui/Graphic.h"

#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace EE = EssentialExtensions;
using ::testing::ElementsAre;

namespace {

// A source that counts how many elements were produced and how many walks are alive.
struct ProbedSource {
    std::vector<int> values;
    // Adds up over all walks of this source and is never reset, so a second full walk over three
    // elements brings it to 6.
    int produced = 0;
    int liveWalks = 0;

    LazySequence<int> Sequence() {
        // The outer lambda runs once per walk and the inner one once per element. Both hold a
        // pointer to this source, so the source must outlive the sequence and its walks.
        return LazySequence<int>([this] {
            struct Walk {
                ProbedSource* source;
                explicit Walk(ProbedSource* s) : source(s) { ++source->liveWalks; }
                Walk(const Walk&) = delete;
                ~Walk() { --source->liveWalks; }
            };
            // Walk cannot be copied, but the lambda that holds it may be; sharing it keeps the
            // count right, because liveWalks drops only when the last copy is gone.
            auto walk = std::make_shared<Walk>(this);
            return [this, walk, i = std::size_t{0}]() mutable -> std::optional<int> {
                // The end is tested before the counter goes up, so asking once more after the last
                // element does not count as producing one.
                if (i >= values.size()) return std::nullopt;
                ++produced;
                return values[i++];
            };
        });
    }
};

// Walks the sequence once to its end and copies the elements, so collecting twice also tests that
// a sequence can be walked again.
template <class T>
std::vector<T> Collect(const LazySequence<T>& sequence) {
    std::vector<T> out;
    for (const T& v : sequence) out.push_back(v);
    return out;
}

// Copies item and index into a std::pair, which has the equality and printing that ElementsAre
// needs.
std::vector<std::pair<std::string, int>> Pairs(const LazySequence<EE::IndexerPair<std::string>>& sequence) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& p : sequence) out.emplace_back(p.item, p.index);
    return out;
}

}  // namespace

// ============================================================================================
// Enumeration
// ============================================================================================

TEST(Enumerated, PairsEachElementWithItsIndexAndRestartsOnEveryWalk) {
    std::vector<std::string> names{"a", "b", "c"};
    auto sequence = EE::Enumerated(names);
    using P = std::pair<std::string, int>;
    EXPECT_THAT(Pairs(sequence), ElementsAre(P{"a", 0}, P{"b", 1}, P{"c", 2}));
    // The sequence refers to its source: a later walk sees what changed, from index 0 again.
    names.push_back("d");
    EXPECT_THAT(Pairs(sequence), ElementsAre(P{"a", 0}, P{"b", 1}, P{"c", 2}, P{"d", 3}));
}

// The vector is a temporary that ends with this statement, so the sequence has to keep the
// elements itself. Walking twice shows that the first walk did not use them up.
TEST(Enumerated, OwnsATemporarySource) {
    auto sequence = EE::Enumerated(std::vector<std::string>{"x", "y"});
    using P = std::pair<std::string, int>;
    EXPECT_THAT(Pairs(sequence), ElementsAre(P{"x", 0}, P{"y", 1}));
    EXPECT_THAT(Pairs(sequence), ElementsAre(P{"x", 0}, P{"y", 1}));
}

TEST(Enumerated, ReadsNothingBeforeAWalkAndOnlyWhatTheWalkAsksFor) {
    ProbedSource source{{10, 20, 30}};
    auto lazy = source.Sequence();
    auto sequence = EE::Enumerated(lazy);
    auto indexes = EE::GetIndexes(lazy);
    EXPECT_EQ(source.produced, 0);

    // begin() has to fetch the first element, so produced is 1 here and not 0; the increment then
    // fetches exactly one more.
    auto it = sequence.begin();
    EXPECT_EQ(it->item, 10);
    EXPECT_EQ(source.produced, 1);  // the second element is not read ahead
    ++it;
    EXPECT_EQ(it->item, 20);
    EXPECT_EQ(it->index, 1);
    EXPECT_EQ(source.produced, 2);

    EXPECT_THAT(Collect(indexes), ElementsAre(0, 1, 2));
}

TEST(Enumerated, ReleasesTheSourceWalkWhenAWalkIsAbandoned) {
    ProbedSource source{{1, 2, 3}};
    auto lazy = source.Sequence();
    auto sequence = EE::Enumerated(lazy);
    for (const auto& pair : sequence) {
        EXPECT_EQ(source.liveWalks, 1);
        // Leaving early destroys the iterator without reaching the end. The source's walk must go
        // with it, or a source that holds a resource would keep it open.
        if (pair.index == 0) break;
    }
    EXPECT_EQ(source.liveWalks, 0);
}

TEST(GetIndexes, CountsTheElementsOfAnySequence) {
    EXPECT_THAT(Collect(EE::GetIndexes(std::list<char>{'p', 'q', 'r'})), ElementsAre(0, 1, 2));
    EXPECT_TRUE(Collect(EE::GetIndexes(std::vector<int>{})).empty());
}

TEST(Each, CallsTheActionForEveryElementInOrder) {
    std::vector<int> seen;
    EE::Each(std::vector<int>{3, 1, 2}, [&](int v) { seen.push_back(v); });
    EXPECT_THAT(seen, ElementsAre(3, 1, 2));

    std::vector<int> values{1, 2};
    EE::Each(values, [](int& v) { v *= 10; });  // elements are passed as the range gives them
    EXPECT_THAT(values, ElementsAre(10, 20));
}

// A null action is not an error: the elements are still drawn from the source, so its side effects
// happen as they would with an action.
TEST(Each, WithoutAnActionStillWalksTheWholeSequence) {
    ProbedSource source{{1, 2, 3}};
    EE::Each(source.Sequence(), nullptr);
    EXPECT_EQ(source.produced, 3);
    EE::EachWithId(source.Sequence(), nullptr);
    EXPECT_EQ(source.produced, 6);
}

TEST(Each, AFailingActionReleasesTheWalkAndReachesTheCallerUnchanged) {
    ProbedSource source{{1, 2, 3}};
    auto failAtTwo = [](int v) {
        if (v == 2) throw std::out_of_range("two");
    };
    try {
        EE::Each(source.Sequence(), failAtTwo);
        FAIL() << "the failure did not reach the caller";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "two");
        EXPECT_EQ(source.liveWalks, 0);
        // The action throws on the second of three elements, so the third is never asked for.
        EXPECT_EQ(source.produced, 2);
    }
    EXPECT_THROW(EE::EachWithId(source.Sequence(), [&](int v, int) { failAtTwo(v); }), std::out_of_range);
    EXPECT_EQ(source.liveWalks, 0);
}

TEST(EachWithId, PassesEachElementWithItsIndex) {
    std::vector<std::pair<std::string, int>> seen;
    EE::EachWithId(std::vector<std::string>{"a", "b"}, [&](const std::string& s, int i) { seen.emplace_back(s, i); });
    using P = std::pair<std::string, int>;
    EXPECT_THAT(seen, ElementsAre(P{"a", 0}, P{"b", 1}));
}

// ============================================================================================
// Collections
// ============================================================================================

TEST(SafeAddItem, AppendsOnlyAMissingItemToANewList) {
    // The source is const and is compared again at the end, which shows that both the "already
    // there" and the "appended" case return a separate list.
    const std::vector<int> source{1, 2};
    EXPECT_THAT(EE::SafeAddItem(source, 2), ElementsAre(1, 2));
    EXPECT_THAT(EE::SafeAddItem(source, 3), ElementsAre(1, 2, 3));
    EXPECT_THAT(EE::SafeAddItem(std::vector<int>{}, 7), ElementsAre(7));
    EXPECT_THAT(source, ElementsAre(1, 2));
}

TEST(SafeAddOrderItem, CopiesAtTheCallAndWalksSortedAndStable) {
    std::vector<int> source{3, 1};
    auto sequence = EE::SafeAddOrderItem(source, 2);
    source.push_back(0);  // the list was made at the call
    EXPECT_THAT(Collect(sequence), ElementsAre(1, 2, 3));
    EXPECT_THAT(Collect(sequence), ElementsAre(1, 2, 3));

    // Ordering looks at the key alone while equality also looks at the tag, so {1, 'd'} differs
    // from {1, 'b'} and is added. A stable sort by key then gives 1b, 1d, 2a, 2c, hence "bdac".
    struct Tagged {
        int key;
        char tag;
        bool operator<(const Tagged& o) const { return key < o.key; }
        bool operator==(const Tagged& o) const { return key == o.key && tag == o.tag; }
    };
    std::string order;
    for (const Tagged& t : EE::SafeAddOrderItem(std::vector<Tagged>{{2, 'a'}, {1, 'b'}, {2, 'c'}}, Tagged{1, 'd'}))
        order += t.tag;
    EXPECT_EQ(order, "bdac");
}

// Neighbours wrap at both ends: after "c" comes "a", and before "a" comes "c". A current value
// that is not in the list gives the first element in both directions, and an empty list gives a
// default value. In {"a", "b", "a"} the match is at index 0, so the previous one wraps to index 2.
TEST(NextOfPrevOf, StepCyclicallyAndFallBackToTheFirstElement) {
    const std::vector<std::string> abc{"a", "b", "c"};
    struct Case {
        std::vector<std::string> list;
        std::string current, next, prev;
    } cases[] = {
        {abc, "a", "b", "c"},
        {abc, "b", "c", "a"},
        {abc, "c", "a", "b"},
        {{"a"}, "a", "a", "a"},
        {{"a", "b"}, "x", "a", "a"},
        {{"a", "b", "a"}, "a", "b", "a"},  // the first equal element counts
        {{}, "a", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EE::NextOf(c.list, c.current), c.next) << "NextOf " << c.current;
        EXPECT_EQ(EE::PrevOf(c.list, c.current), c.prev) << "PrevOf " << c.current;
    }
    // A null list behaves like an empty one. The element type is spelled out because it cannot be
    // deduced from nullptr.
    EXPECT_EQ(EE::NextOf<std::string>(nullptr, "a"), "");
    EXPECT_EQ(EE::PrevOf<std::string>(nullptr, "a"), "");
}

TEST(NextOfPrevOf, TreatAbsentValuesAsNothing) {
    int a = 1, b = 2;
    // Stepping from &a or back from &b lands on the empty middle slot, and both then fall back to
    // the first element. Searching for an empty value gives an empty value, even though the list
    // contains one.
    const std::vector<int*> list{&a, nullptr, &b};
    EXPECT_EQ(EE::NextOf(list, &a), &a);  // the slot after a is empty
    EXPECT_EQ(EE::PrevOf(list, &b), &a);
    EXPECT_EQ(EE::NextOf(list, &b), &a);
    EXPECT_EQ(EE::NextOf(list, static_cast<int*>(nullptr)), nullptr);

    // 1 is at index 0, so stepping back wraps to the last slot, which holds 3. An empty optional
    // is treated like a null pointer.
    const std::vector<std::optional<int>> optionals{1, std::nullopt, 3};
    EXPECT_EQ(EE::PrevOf(optionals, std::optional<int>(1)), std::optional<int>(3));
    EXPECT_EQ(EE::NextOf(optionals, std::optional<int>()), std::nullopt);
}

TEST(NextOfPrevOf, AbsorbAFailingComparisonAndGiveTheFirstElement) {
    struct Touchy {
        int v;
        bool operator==(const Touchy& o) const {
            // Comparing with 99 throws, whichever element is on the left. The helpers must swallow
            // this and act as if nothing was found, giving the first element; the lookup of 2
            // shows that ordinary comparisons still work.
            if (o.v == 99) throw std::runtime_error("cannot compare");
            return v == o.v;
        }
    };
    const std::vector<Touchy> list{{1}, {2}, {3}};
    EXPECT_EQ(EE::NextOf(list, Touchy{99}).v, 1);
    EXPECT_EQ(EE::PrevOf(list, Touchy{99}).v, 1);
    EXPECT_EQ(EE::NextOf(list, Touchy{2}).v, 3);
}

// ============================================================================================
// Strings and numbers
// ============================================================================================

TEST(Base64, EncodesUtf8BytesWithPadding) {
    // The rows cover the three padding cases: one byte gives two characters and "==", two bytes
    // give three and "=", three bytes give four without padding. The longer rows contain
    // characters of two and four UTF-8 bytes.
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},       {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"abc", "YWJj"},
        {"Zoë", "Wm/Dqw=="}, {"Привет, мир", "0J/RgNC40LLQtdGCLCDQvNC40YA="}, {"😀 ok", "8J+YgCBvaw=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EE::Encode(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(EE::Decode(c.encoded), c.plain) << c.encoded;
    }
    // The zero byte is added through std::string(1, '\0'), since a literal would end there. It
    // shows that encoding works on the full length and not up to the first zero.
    const std::string withNul = "ü" + std::string(1, '\0') + "ß+/=";
    EXPECT_EQ(EE::Decode(EE::Encode(withNul)), withNul);
}

TEST(Base64, DecodeRefusesTextThatIsNotBase64) {
    // Besides wrong lengths, stray characters and misplaced padding, unused bits must be zero. In
    // "YR==" the R stands for 17, binary 010001: the top two bits complete the single byte and the
    // other four are left over, but not all zero. White space and line breaks are refused too.
    for (const char* bad : {"YWJ", "YWJ!", "YW=j", "Y===", "====", "YQ==YQ==", "YR==", "YWK=", " YWJj", "YW\nJj", "Zm9v="}) {
        EXPECT_THROW(EE::Decode(bad), FormatError) << bad;
    }
}

// Valid Base64 whose bytes are not valid UTF-8 does not throw. The offending part becomes U+FFFD,
// the bytes EF BF BD, and the good characters before it stay.
TEST(Base64, DecodedBytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(EE::Decode("/w=="), "\xEF\xBF\xBD");            // 0xFF
    EXPECT_EQ(EE::Decode("YcOo"), "a\xC3\xA8");               // well formed: unchanged
    EXPECT_EQ(EE::Decode("YcM="), "a\xEF\xBF\xBD");            // a cut sequence
}

TEST(ToShowTime, WritesMinutesWithinTheHourAndWholeSeconds) {
    struct IntCase {
        int seconds;
        // Minutes are taken modulo 60 and hours are dropped: 3725 seconds are 62 minutes and 5
        // seconds, shown as 02:05. Division truncates toward zero, so both parts carry the sign:
        // -65 gives -1 and -5. For -5 the minutes are 0 and show no sign.
        const char* text;
    } ints[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {65, "01:05"}, {3600, "00:00"}, {3725, "02:05"},
                {-65, "-01:-05"}, {-5, "00:-05"}};
    for (const auto& c : ints) EXPECT_EQ(EE::ToShowTime(c.seconds), c.text) << c.seconds;

    struct DoubleCase {
        double seconds;
        const char* text;
    } doubles[] = {{5.9, "00:05"}, {59.9994, "00:59"}, {59.9996, "01:00"}, {0.0004, "00:00"}, {725.25, "12:05"}};
    for (const auto& c : doubles) EXPECT_EQ(EE::ToShowTime(c.seconds), c.text) << c.seconds;

    // The two arguments are added before formatting: 59.5 + 0.5 makes a full minute.
    EXPECT_EQ(EE::ToShowTime(59.5, 0.5), "01:00");
    EXPECT_EQ(EE::ToShowTime(std::chrono::milliseconds(90'999)), "01:30");
    EXPECT_EQ(EE::ToShowTime(std::chrono::hours(26) + std::chrono::minutes(7)), "07:00");
}

TEST(ToShowTime, RefusesDurationsItCannotHold) {
    // Not a number, infinity and a value far beyond an integer's range are reported as
    // ArgumentError, since converting such a double to an integer is undefined in C++.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_THROW(EE::ToShowTime(bad), ArgumentError) << bad;
}

TEST(ToStrMoneyBy3Group, SeparatesGroupsOfThreeFromTheRight) {
    struct Case {
        std::int32_t count;
        // A space goes before a group of three digits whenever something stands to its left, and a
        // minus sign counts. So -999 becomes "- 999", while -1234 has the digit 1 next to its sign
        // and becomes "-1 234". The smallest int32 is included because its positive counterpart
        // does not fit the type.
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},           {1000, "1 000"},
                 {100000, "100 000"}, {1234567, "1 234 567"}, {-999, "- 999"},
                 {-1234, "-1 234"},   {-123456, "- 123 456"}, {std::numeric_limits<std::int32_t>::min(), "-2 147 483 648"}};
    for (const auto& c : cases) EXPECT_EQ(EE::ToStrMoneyBy3Group(c.count), c.text) << c.count;
}

TEST(PrefsString, MapsAndListsReadBackEqual) {
    // The smallest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied.
    const std::map<std::int32_t, std::int32_t> maps[] = {{}, {{1, 10}, {2, 20}}, {{-5, 0}, {7, -2147483647 - 1}}};
    for (const auto& map : maps) EXPECT_EQ(EE::ToDictionaryIntFromPrefsString(EE::ToPrefsString(map)), map);
    // std::map keeps its keys sorted, so the text starts with key 1 although 2 was given first.
    // Equal maps therefore give equal texts.
    EXPECT_EQ(EE::ToPrefsString(std::map<std::int32_t, std::int32_t>{{2, 20}, {1, 10}}), "1:10|2:20");
    EXPECT_EQ(EE::ToPrefsString(std::map<std::int32_t, std::int32_t>{}), "");

    const std::vector<std::int32_t> list{1, 2, 3};
    EXPECT_EQ(EE::ToPrefsString(list), "1|2|3");
    EXPECT_EQ(EE::ToPrefsString(std::vector<std::int32_t>{}), "");
    EXPECT_TRUE(EE::ToListIntFromPrefsString("").empty());
    EXPECT_THAT(EE::ToListIntFromPrefsString("5"), ElementsAre(5));
    EXPECT_THAT(EE::ToListIntFromPrefsString("1|2|3"), ElementsAre(1, 2, 3));
    // A leading sign is accepted when reading, but "+8" comes back as plain 8, so writing it again
    // would give a different text.
    EXPECT_THAT(EE::ToListIntFromPrefsString("-7|+8"), ElementsAre(-7, 8));
}

TEST(PrefsString, ReadingRefusesMalformedText) {
    // An empty field is refused wherever it stands, though a wholly empty text means an empty
    // list. Spaces, fractions and double signs are refused as well, and 2147483648 is one more
    // than an int32 can hold.
    for (const char* bad : {"1||2", "1|", "|1", "a", "1.5", " 1", "2147483648", "+-1", "-"})
        EXPECT_THROW(EE::ToListIntFromPrefsString(bad), FormatError) << bad;
    for (const char* bad : {"1", "1:2|", "1:2:3", "x:1", "1:", ":1", "1:2|3"})
        EXPECT_THROW(EE::ToDictionaryIntFromPrefsString(bad), FormatError) << bad;
    // Both pairs are well formed, so a repeated key raises ArgumentError and not FormatError; a
    // caller that catches only one of them would miss the other.
    EXPECT_THROW(EE::ToDictionaryIntFromPrefsString("1:2|1:3"), ArgumentError);
}

TEST(ParceOnNewLine, TurnsBackslashNIntoALineFeed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"plain", "plain"}, {"a\\nb\\n", "a\nb\n"}, {"\\\\n", "\\\n"}, {"\\t\\", "\\t\\"}, {"n\\", "n\\"}};
    for (const auto& c : cases) EXPECT_EQ(EE::ParceOnNewLine(c.in), c.out) << c.in;
}

TEST(ToUrlString, EscapesTheTextAndWritesSpacesAsPercent20) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a b", "a%20b"}, {"a+b", "a%2Bb"}, {"Az09-._~", "Az09-._~"}, {"ü", "%C3%BC"}, {"?a=1&b=/", "%3Fa%3D1%26b%3D%2F"}};
    for (const auto& c : cases) EXPECT_EQ(EE::ToUrlString(c.in), c.out) << c.in;
}

// Lets a test switch ICU's default locale and puts the former one back afterwards. That default
// belongs to the whole process, so without TearDown a Turkish setting would reach later tests.
class ToLowerFirstUp : public ::testing::Test {
protected:
    void SetLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }

private:
    // Initialised while the fixture is constructed, before the test body can call SetLocale, so it
    // holds the locale from before the test.
    icu::Locale saved = icu::Locale::getDefault();
};

TEST_F(ToLowerFirstUp, LowersTheTextAndRaisesTheFirstCharacter) {
    SetLocale("en_US");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"hELLO wORLD", "Hello world"}, {"a", "A"}, {"ÉCOLE", "École"}, {"пРИВЕТ", "Привет"},
                 {"ǆUNGLA", "Ǆungla"}, {"", ""}, {"1ABC", "1abc"}};
    for (const auto& c : cases) EXPECT_EQ(EE::ToLowerFirstUp(c.in), c.out) << c.in;
}

TEST_F(ToLowerFirstUp, FollowsTheCurrentLocale) {
    SetLocale("tr_TR");
    EXPECT_EQ(EE::ToLowerFirstUp("TITLE"), "Tıtle");
    EXPECT_EQ(EE::ToLowerFirstUp("iZMİR"), "İzmir");
    SetLocale("en_US");
    EXPECT_EQ(EE::ToLowerFirstUp("TITLE"), "Title");
    EXPECT_EQ(EE::ToLowerFirstUp("iZMIR"), "Izmir");
}

// ============================================================================================
// Scene objects
// ============================================================================================

namespace {

// A minimal component with one value. The tag lets a test tell that a clone carries the data of
// its original and not just a component of the same type.
class Passenger : public engine::Cloneable<Passenger> {
public:
    int tag = 0;
};

engine::Transform* Tr(engine::SceneObject* o) { return o->GetTransform(); }

void ExpectNear(engine::Vector3 a, engine::Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

void ExpectSameRotation(engine::Quaternion a, engine::Quaternion b, const char* what) {
    // q and -q are the same rotation.
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << what;
}

}  // namespace

// Creates a scene before the test body runs, so that the objects a test makes have a scene to live
// in.
class SceneExtensions : public vtest::FrameFixture {
protected:
    SceneExtensions() { engine::SceneManager::CreateScene("Main"); }

    // Two opposite corners are enough to give the mesh bounds from -half to half on all axes, a
    // box with sides of 2 * half.
    engine::Mesh* Box(float half) {
        return engine::Engine::Current().New<engine::Mesh>(
            std::vector<engine::Vector3>{{-half, -half, -half}, {half, half, half}});
    }
    // Adds both a filter and a renderer, as the renderer walk and the mesh walk below look for
    // different components. Without a parent the object is a root.
    engine::SceneObject* WithMesh(const char* name, engine::Mesh* mesh, engine::Transform* parent = nullptr) {
        auto* o = engine::SceneObject::Create(name, parent);
        o->AddComponent<engine::MeshFilter>()->SharedMesh(mesh);
        o->AddComponent<engine::MeshRenderer>();
        return o;
    }
};

TEST_F(SceneExtensions, ChildsEnumeratedTakesTheCountAtTheCallAndFetchesDuringTheWalk) {
    auto* parent = engine::SceneObject::Create("Parent");
    auto* a = engine::SceneObject::Create("A", Tr(parent));
    auto* b = engine::SceneObject::Create("B", Tr(parent));
    auto* c = engine::SceneObject::Create("C", Tr(parent));
    b->AddComponent<Passenger>()->tag = 7;

    auto children = EE::ChildsEnumerated(Tr(parent));
    auto passengers = EE::ChildsEnumerated<Passenger>(Tr(parent));
    // The count of three was taken above. "Late" is the fourth child at first, and moves to index
    // 2 once C is gone.
    engine::SceneObject::Create("Late", Tr(parent));  // not counted
    engine::Destroy(c);
    // Destroy takes effect with the frame, so one must run before the children are walked.
    RunFrames(1);

    std::vector<std::pair<engine::Transform*, int>> seen;
    for (const auto& p : children) seen.emplace_back(p.item, p.index);
    using P = std::pair<engine::Transform*, int>;
    // The third slot now holds "Late", fetched by its index during the walk.
    EXPECT_THAT(seen, ElementsAre(P{Tr(a), 0}, P{Tr(b), 1}, P{Tr(parent)->GetChild(2), 2}));
    EXPECT_EQ(Tr(parent)->GetChild(2)->Owner()->Name(), "Late");

    std::vector<std::pair<int, int>> tags;
    // A child without a Passenger still takes its place in the walk, with a null item; -1 marks it
    // here. Index 1 belongs to B, the one with tag 7.
    for (const auto& p : passengers) tags.emplace_back(p.item ? p.item->tag : -1, p.index);
    EXPECT_THAT(tags, ElementsAre(std::pair{-1, 0}, std::pair{7, 1}, std::pair{-1, 2}));

    auto* lone = engine::SceneObject::Create("Lone");
    // Taken while the parent is alive and has three children, so the walk after its destruction
    // still yields three entries.
    auto three = EE::ChildsEnumerated(Tr(parent));
    engine::Destroy(parent);
    RunFrames(1);
    int absent = 0;
    for (const auto& p : three) absent += p.item == nullptr;
    EXPECT_EQ(absent, 3);  // a transform that is gone yields absent children
    EXPECT_TRUE(Collect(EE::ChildsEnumerated(Tr(lone))).empty());
    EXPECT_THROW(EE::ChildsEnumerated(nullptr), ArgumentError);
}

TEST_F(SceneExtensions, GetOrAddComponentReturnsTheLiveOneOrAddsOne) {
    auto* o = engine::SceneObject::Create("O");
    Passenger* added = EE::GetOrAddComponent<Passenger>(Tr(o));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Owner(), o);
    EXPECT_EQ(EE::GetOrAddComponent<Passenger>(Tr(o)), added);
    EXPECT_EQ(o->GetComponents<Passenger>().size(), 1u);

    engine::Destroy(added);
    RunFrames(1);
    Passenger* again = EE::GetOrAddComponent<Passenger>(Tr(o));
    // Only presence is checked, not that the pointer differs from the old one, since a new
    // component may get the same address.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(o->GetComponents<Passenger>().size(), 1u);
    EXPECT_THROW(EE::GetOrAddComponent<Passenger>(nullptr), ArgumentError);
}

TEST_F(SceneExtensions, InstantiateMePlacesTheCloneAsEachFormSays) {
    auto* holder = engine::SceneObject::Create("Holder");
    // With the holder at x = 10 and a local position of (1, 2, 3), the prefab stands at (11, 2, 3)
    // in the world. The two differ, so the checks below can tell which one a clone kept.
    Tr(holder)->Position({10, 0, 0});
    auto* prefab = engine::SceneObject::Create("Prefab", Tr(holder));
    Tr(prefab)->LocalPosition({1, 2, 3});
    prefab->AddComponent<Passenger>()->tag = 5;
    auto* target = engine::SceneObject::Create("Target");
    Tr(target)->Position({0, 5, 0});
    const engine::Quaternion turn = engine::Quaternion::AngleAxis(90, {0, 1, 0});

    engine::SceneObject* plain = EE::InstantiateMe(prefab);
    EXPECT_NE(plain, prefab);
    EXPECT_EQ(Tr(plain)->Parent(), nullptr);
    // Without a parent the clone keeps the local numbers, so it stands at (1, 2, 3) and not where
    // the prefab is seen.
    ExpectNear(Tr(plain)->LocalPosition(), {1, 2, 3}, "no parent");
    EXPECT_EQ(plain->GetComponent<Passenger>()->tag, 5);

    engine::SceneObject* local = EE::InstantiateMe(prefab, Tr(target));
    EXPECT_EQ(Tr(local)->Parent(), Tr(target));
    // The target is at (0, 5, 0), so the kept local position (1, 2, 3) puts the clone at (1, 7,
    // 3).
    ExpectNear(Tr(local)->Position(), {1, 7, 3}, "local placement kept");

    engine::SceneObject* world = EE::InstantiateMe(prefab, Tr(target), engine::WorldPositionStays::Yes);
    EXPECT_EQ(Tr(world)->Parent(), Tr(target));
    ExpectNear(Tr(world)->Position(), {11, 2, 3}, "world placement kept");

    engine::SceneObject* at = EE::InstantiateMe(prefab, engine::Vector3{7, 8, 9}, turn);
    EXPECT_EQ(Tr(at)->Parent(), nullptr);
    ExpectNear(Tr(at)->Position(), {7, 8, 9}, "at a position");
    ExpectSameRotation(Tr(at)->Rotation(), turn, "at a rotation");

    engine::SceneObject* under = EE::InstantiateMe(prefab, engine::Vector3{7, 8, 9}, turn, Tr(target));
    EXPECT_EQ(Tr(under)->Parent(), Tr(target));
    // The position given is a world position even with a parent; read as a local one it would have
    // ended at (7, 13, 9).
    ExpectNear(Tr(under)->Position(), {7, 8, 9}, "under a parent at a position");
    ExpectSameRotation(Tr(under)->Rotation(), turn, "under a parent at a rotation");

    // A component clones its whole object and gives back the copy's matching component.
    Passenger* copy = EE::InstantiateMe(prefab->GetComponent<Passenger>(), Tr(target));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Owner(), prefab);
    EXPECT_EQ(copy->tag, 5);
    EXPECT_EQ(Tr(copy->Owner())->Parent(), Tr(target));
    engine::Transform* copiedTransform = EE::InstantiateMe(Tr(prefab));
    ASSERT_NE(copiedTransform, nullptr);
    EXPECT_NE(copiedTransform->Owner(), prefab);
    EXPECT_NE(copiedTransform->Owner()->GetComponent<Passenger>(), nullptr);

    EXPECT_THROW(EE::InstantiateMe(static_cast<engine::SceneObject*>(nullptr)), ArgumentError);
}

TEST_F(SceneExtensions, CopyToCopiesPlacementDownToTheSmallerChildCount) {
    auto* from = engine::SceneObject::Create("From");
    auto* to = engine::SceneObject::Create("To");
    std::vector<engine::SceneObject*> fromKids, toKids;
    // The source gets three children and the target two, so the third has no counterpart.
    // Positions and angles grow with the index, so a mix-up between children would show.
    for (int i = 0; i < 3; ++i) {
        fromKids.push_back(engine::SceneObject::Create("f", Tr(from)));
        Tr(fromKids[i])->LocalPosition({float(i), 1, 0});
        Tr(fromKids[i])->LocalRotation(engine::Quaternion::AngleAxis(10.0f * i, {0, 0, 1}));
    }
    for (int i = 0; i < 2; ++i) toKids.push_back(engine::SceneObject::Create("t", Tr(to)));
    auto* fromGrand = engine::SceneObject::Create("fg", Tr(fromKids[0]));
    Tr(fromGrand)->LocalPosition({0, 0, 4});
    auto* toGrand = engine::SceneObject::Create("tg", Tr(toKids[0]));
    Tr(from)->Position({3, 4, 5});
    Tr(from)->Rotation(engine::Quaternion::AngleAxis(30, {0, 1, 0}));
    Tr(from)->LocalScale({2, 2, 2});
    // The target keeps this scale, which differs from the source's 2. A child with local position
    // (1, 1, 0) is offset by (2, 2, 0) under one and (1, 3, 0) under the other before rotation, so
    // copying local values would miss the world positions checked below.
    Tr(to)->LocalScale({1, 3, 1});

    EE::CopyTo(Tr(from), Tr(to));

    ExpectNear(Tr(to)->Position(), Tr(from)->Position(), "root position");
    ExpectSameRotation(Tr(to)->Rotation(), Tr(from)->Rotation(), "root rotation");
    ExpectNear(Tr(to)->LocalScale(), {1, 3, 1}, "scale is not copied");
    for (int i = 0; i < 2; ++i) {
        ExpectNear(Tr(toKids[i])->Position(), Tr(fromKids[i])->Position(), "child position");
        ExpectSameRotation(Tr(toKids[i])->Rotation(), Tr(fromKids[i])->Rotation(), "child rotation");
    }
    ExpectNear(Tr(toGrand)->Position(), Tr(fromGrand)->Position(), "grandchild position");
    EXPECT_EQ(Tr(to)->ChildCount(), 2);
    EXPECT_THROW(EE::CopyTo(Tr(from), nullptr), ArgumentError);
}

TEST_F(SceneExtensions, ResetLocalPutsAChildAtItsParentsOrigin) {
    auto* parent = engine::SceneObject::Create("Parent");
    Tr(parent)->Position({4, 5, 6});
    Tr(parent)->Rotation(engine::Quaternion::AngleAxis(45, {1, 0, 0}));
    auto* child = engine::SceneObject::Create("Child", Tr(parent));
    Tr(child)->LocalPosition({1, 1, 1});
    Tr(child)->LocalRotation(engine::Quaternion::AngleAxis(80, {0, 1, 0}));
    Tr(child)->LocalScale({3, 0.5f, 2});

    EE::ResetLocal(Tr(child));

    // Exact comparison works here because these values are set, not computed. The world position
    // is calculated through the rotated parent and needs the tolerance of ExpectNear.
    EXPECT_EQ(Tr(child)->LocalPosition(), engine::Vector3::Zero());
    EXPECT_EQ(Tr(child)->LocalRotation(), engine::Quaternion::Identity());
    EXPECT_EQ(Tr(child)->LocalScale(), engine::Vector3::One());
    ExpectNear(Tr(child)->Position(), {4, 5, 6}, "at the parent's origin");
    EXPECT_THROW(EE::ResetLocal(nullptr), ArgumentError);
}

TEST_F(SceneExtensions, AlphaZeroAndAlphaOneChangeOnlyTheImagesAlpha) {
    auto* image = engine::SceneObject::Create("Image")->AddComponent<ui::Image>();
    // Starts at alpha 0.5, so both calls have to change something, and uses three different colour
    // values, so a mixed-up channel would show.
    image->Color({0.2f, 0.4f, 0.6f, 0.5f});
    EE::AlphaZero(image);
    EXPECT_EQ(image->Color(), (engine::Color{0.2f, 0.4f, 0.6f, 0}));
    EE::AlphaOne(image);
    EXPECT_EQ(image->Color(), (engine::Color{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_THROW(EE::AlphaZero(nullptr), ArgumentError);
    EXPECT_THROW(EE::AlphaOne(nullptr), ArgumentError);
}

TEST_F(SceneExtensions, RenderersAreWalkedDepthFirstWithoutParticleSystems) {
    auto* root = WithMesh("Root", Box(1));
    auto* a = engine::SceneObject::Create("A", Tr(root));
    // The particle renderer itself is left out, but the walk still goes on into A's children,
    // which is how Grand is found.
    a->AddComponent<engine::ParticleSystemRenderer>();
    auto* grand = engine::SceneObject::Create("Grand", Tr(a));
    auto* plain = grand->AddComponent<engine::Renderer>();
    auto* b = WithMesh("B", Box(1), Tr(root));
    b->SetActive(false);  // inactive objects still count
    auto* c = engine::SceneObject::Create("C", Tr(root));
    c->AddComponent<engine::MeshFilter>();  // a mesh without a renderer is not drawn

    auto renderers = EE::GetAllRenderers(root);
    auto meshes = EE::GetAllMeshComponents(root);
    auto* late = WithMesh("Late", Box(1), Tr(c));  // seen: the walk starts when it is walked

    auto* rootRenderer = root->GetComponent<engine::Renderer>();
    auto* bRenderer = b->GetComponent<engine::Renderer>();
    auto* lateRenderer = late->GetComponent<engine::Renderer>();
    // Grand comes before B although it lies deeper, because a branch is finished before the next
    // sibling starts. "Late" hangs under C, the last child, and so comes last.
    EXPECT_THAT(Collect(renderers), ElementsAre(rootRenderer, plain, bRenderer, lateRenderer));
    EXPECT_THAT(Collect(meshes), ElementsAre(root->GetComponent<engine::MeshFilter>(),
                                             b->GetComponent<engine::MeshFilter>(),
                                             late->GetComponent<engine::MeshFilter>()));
    // A null root gives an empty sequence here, unlike the helpers above that raise ArgumentError
    // for null.
    EXPECT_TRUE(Collect(EE::GetAllRenderers(nullptr)).empty());
}

TEST_F(SceneExtensions, GetBoundsSizeEnclosesEveryRenderer) {
    auto* root = WithMesh("Root", Box(1));                 // -1 .. 1
    auto* far = WithMesh("Far", Box(0.5f), Tr(root));      // 4.5 .. 5.5 in x
    Tr(far)->Position({5, 0, 0});
    auto* sparks = engine::SceneObject::Create("Sparks", Tr(root));
    sparks->AddComponent<engine::ParticleSystemRenderer>();
    Tr(sparks)->Position({0, 100, 0});  // left out, so it does not stretch the box
    // In x the boxes reach from -1 to 5.5, which is 6.5; in y and z the larger box alone decides,
    // from -1 to 1. Counting the particle object at y = 100 would have stretched y.
    ExpectNear(EE::GetBoundsSize(root), {6.5f, 2, 2}, "two boxes");

    auto* empty = engine::SceneObject::Create("Empty");
    engine::SceneObject::Create("Child", Tr(empty));
    EXPECT_EQ(EE::GetBoundsSize(empty), engine::Vector3::Zero());
    // Particle systems are left out of the bounds, so an object with nothing else has the size
    // zero, just like one without renderers.
    EXPECT_EQ(EE::GetBoundsSize(sparks), engine::Vector3::Zero());
}

TEST_F(SceneExtensions, CreateSpriteOneOnOneCoversAnUploadedOnePixelTexture) {
    const engine::Color color{0.2f, 0.4f, 0.6f, 0.8f};
    engine::Sprite* sprite = EE::CreateSpriteOneOnOne(color);
    ASSERT_NE(sprite, nullptr);
    engine::Texture2D* texture = sprite->Texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 1);
    EXPECT_EQ(texture->Height(), 1);
    EXPECT_EQ(texture->GetPixel(0, 0), engine::Color32::From(color));
    // No pending changes means that the pixel was also applied to the texture; setting it without
    // applying would leave this true.
    EXPECT_FALSE(texture->HasPendingChanges());
    EXPECT_EQ(sprite->Rect(), (engine::Rect{0, 0, 1, 1}));
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5f, 0.5f}));
    // At 100 pixels per unit the single pixel covers 0.01 units, so whoever uses the sprite has to
    // scale it up.
    EXPECT_FLOAT_EQ(sprite->PixelsPerUnit(), 100);
}

TEST_F(SceneExtensions, GetRandomDrawsEveryElementAndNothingFromAnEmptySequence) {
    engine::Random::Seed(7);
    const std::vector<std::string> letters{"a", "b", "c"};
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i) ++seen[EE::GetRandom(letters)];
    EXPECT_EQ(seen.size(), 3u);
    // 300 draws over three letters average 100 each, so asking for more than 60 leaves room for
    // chance but catches a choice that favours one end. The seed keeps the outcome the same from
    // run to run.
    for (const auto& [letter, count] : seen) EXPECT_GT(count, 60) << letter;
    // There is nothing to draw, so the element type's default value comes back: an empty string or
    // a null pointer, not an exception.
    EXPECT_EQ(EE::GetRandom(std::vector<std::string>{}), "");
    EXPECT_EQ(EE::GetRandom(std::vector<int*>{}), nullptr);
}
