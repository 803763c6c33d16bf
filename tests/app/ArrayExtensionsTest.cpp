/*
 * Checks the ArrayExtensions helpers: searching an array, drawing random items from it and listing
 * a transform's direct children. The random tests share a fixture that seeds the engine's
 * generator, then repeat draws over many rounds so that each expected outcome has ample chance to
 * appear. The child tests use a fixture that creates a scene before the test body creates its
 * objects.
 */
#include "app/ArrayExtensions.h"

#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// The set drops duplicates, so {1, 1} shrinks to size 1 against 2 and yields false. An empty
// vector counts as distinct.
bool AllDistinct(const std::vector<int>& v) { return std::set<int>(v.begin(), v.end()).size() == v.size(); }

}  // namespace

TEST(ArrayContains, MatchesPresentElementsOnly) {
    int a = 1, b = 2, c = 3;
    const std::vector<int*> pointers{&a, nullptr, &b};
    EXPECT_TRUE(ArrayExtensions::Contains(pointers, &b));
    EXPECT_FALSE(ArrayExtensions::Contains(pointers, &c));
    // The array does hold a null at index 1, so a plain element search would report true. A null
    // pointer as the sought item must count as absent.
    EXPECT_FALSE(ArrayExtensions::Contains(pointers, static_cast<int*>(nullptr)));  // looking for nothing

    const std::vector<std::string> words{"x", "y"};
    EXPECT_TRUE(ArrayExtensions::Contains(words, std::string("y")));
    EXPECT_FALSE(ArrayExtensions::Contains(words, std::string("z")));
    EXPECT_TRUE(ArrayExtensions::Contains(std::vector<int>{0, 4}, 0));  // 0 is a value, not nothing
    EXPECT_FALSE(ArrayExtensions::Contains(std::vector<int>{}, 0));
}

class ArrayRandom : public vtest::FrameFixture {
protected:
    // GoogleTest builds a new fixture for each test, so every test here starts from the same seed,
    // whichever tests ran before it.
    ArrayRandom() { engine::Random::Seed(11); }
};

TEST_F(ArrayRandom, RandomItemReachesEveryIndexAndRefusesAnEmptyArray) {
    const std::vector<int> values{10, 20, 30, 40};
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int v = ArrayExtensions::RandomItem(values);
        ASSERT_TRUE(std::count(values.begin(), values.end(), v)) << v;
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), values.size());
    EXPECT_THROW(ArrayExtensions::RandomItem(std::vector<int>{}), ArgumentError);
}

TEST_F(ArrayRandom, FewerThanTheLengthAreDistinctUnlessRepeatsAreAllowed) {
    const std::vector<int> three{1, 2, 3};
    bool repeatedWhenAllowed = false;
    for (int round = 0; round < 200; ++round) {
        auto two = ArrayExtensions::RandomArray(three, 2);
        ASSERT_EQ(two.size(), 2u);
        ASSERT_TRUE(AllDistinct(two)) << two[0];
        // Once a repeat has been seen, the short circuit skips this call, so later rounds consume
        // fewer random numbers.
        repeatedWhenAllowed = repeatedWhenAllowed || !AllDistinct(ArrayExtensions::RandomArray(three, 2, true));
    }
    EXPECT_TRUE(repeatedWhenAllowed);
}

TEST_F(ArrayRandom, FromTheLengthOnDrawsMayRepeat) {
    const std::vector<int> three{1, 2, 3};
    bool repeated = false;
    for (int round = 0; round < 200 && !repeated; ++round) {
        // A count equal to the length does not give a shuffle, even with repeats refused: {2, 2,
        // 1} is a valid result. The loop ends at the first such repeat.
        auto drawn = ArrayExtensions::RandomArray(three, 3, false);
        ASSERT_EQ(drawn.size(), 3u);
        repeated = !AllDistinct(drawn);
    }
    EXPECT_TRUE(repeated);
    EXPECT_EQ(ArrayExtensions::RandomArray(three, 5).size(), 5u);
    EXPECT_TRUE(ArrayExtensions::RandomArray(three, 0).empty());
    EXPECT_TRUE(ArrayExtensions::RandomArray(std::vector<int>{}, 0).empty());
}

TEST_F(ArrayRandom, EmptySlotsDoNotBlockTheDefaultValue) {
    // The unfilled slots of the result are no elements: 0 can be drawn from {0, 1, 2}, and
    // two distinct values from {0, 0, 1} are found.
    bool zeroDrawn = false;
    for (int round = 0; round < 100; ++round) {
        auto two = ArrayExtensions::RandomArray(std::vector<int>{0, 1, 2}, 2);
        zeroDrawn = zeroDrawn || std::count(two.begin(), two.end(), 0) > 0;
        auto pair = ArrayExtensions::RandomArray(std::vector<int>{0, 0, 1}, 2);
        std::sort(pair.begin(), pair.end());
        // Distinct means by value, not by index: the two zeros may not both be drawn, leaving 0
        // and 1. Sorting removes the random order first.
        ASSERT_THAT(pair, ElementsAre(0, 1));
    }
    EXPECT_TRUE(zeroDrawn);
}

TEST_F(ArrayRandom, RefusesCountsItCannotServe) {
    // Count 2 is below length 3, so distinct values are required, but only one exists. The call
    // must throw instead of searching endlessly.
    EXPECT_THROW(ArrayExtensions::RandomArray(std::vector<int>{5, 5, 5}, 2), ArgumentError);
    EXPECT_THROW(ArrayExtensions::RandomArray(std::vector<int>{1, 2}, -1), ArgumentError);
    EXPECT_THROW(ArrayExtensions::RandomArray(std::vector<int>{}, 1), ArgumentError);
    // Repeats allowed: the same array serves.
    EXPECT_THAT(ArrayExtensions::RandomArray(std::vector<int>{5, 5, 5}, 2, true), ElementsAre(5, 5));
}

class ArrayChilds : public vtest::FrameFixture {
protected:
    ArrayChilds() { engine::SceneManager::CreateScene("Main"); }
};

TEST_F(ArrayChilds, ListsTheDirectChildrenInOrder) {
    auto* parent = engine::SceneObject::Create("Parent");
    auto* a = engine::SceneObject::Create("A", parent->GetTransform());
    auto* b = engine::SceneObject::Create("B", parent->GetTransform());
    engine::SceneObject::Create("Grandchild", a->GetTransform());
    // Moves B ahead of A, so the expected order follows sibling index and not creation order.
    b->GetTransform()->SetSiblingIndex(0);
    EXPECT_THAT(ArrayExtensions::Childs(parent->GetTransform()), ElementsAre(b->GetTransform(), a->GetTransform()));
    EXPECT_TRUE(ArrayExtensions::Childs(b->GetTransform()).empty());
    EXPECT_THROW(ArrayExtensions::Childs(nullptr), ArgumentError);
}
