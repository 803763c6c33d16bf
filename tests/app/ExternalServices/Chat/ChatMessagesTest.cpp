/*
 * Pins down the in-memory message list and its records. Add gives each message the next id, Item
 * looks it up by that id and yields null outside the kept range, and a bounded store drops its
 * oldest record without moving the others. A record can be filled until it has a message and is
 * fixed from then on.
 */
#include "app/ExternalServices/Chat/ChatMessages.h"

#include <gtest/gtest.h>

using namespace Vellor::ExternalServices::Chat;

TEST(VelChatMessageContext, GivesIdsInArrivalOrderAndNothingOutsideThem) {
    VelChatMessageContext<VelChatMessage> store;
    EXPECT_EQ(store.TotalItemCount(), 0);
    EXPECT_EQ(store.Item(0), nullptr);
    store.Add(MessageTypeAuthor::System, "Connecting", "");
    store.Add(MessageTypeAuthor::Other, "hi", "bob");
    store.Add(MessageTypeAuthor::My, "hello", "alice");
    ASSERT_EQ(store.TotalItemCount(), 3);
    // Kept to compare addresses after a thousand more additions: pointers handed out by Item have
    // to survive growth.
    const IMessage* first = store.Item(0);
    EXPECT_EQ(store.Item(0)->Message(), "Connecting");
    EXPECT_EQ(store.Item(1)->AuthorNick(), "bob");
    EXPECT_EQ(store.Item(2)->TypeAuthor(), MessageTypeAuthor::My);
    EXPECT_EQ(store.Item(-1), nullptr);
    EXPECT_EQ(store.Item(3), nullptr);
    // Records stay where they are while the store grows.
    for (int i = 0; i < 1000; ++i) store.Add(MessageTypeAuthor::Other, "x", "y");
    EXPECT_EQ(store.Item(0), first);
    EXPECT_EQ(first->Message(), "Connecting");
}

TEST(VelChatMessageContext, KeepsTheNewestUpToItsCapacityWithStableIds) {
    VelChatMessageContext<VelChatMessage> store(3);
    for (int i = 0; i < 5; ++i) store.Add(MessageTypeAuthor::Other, std::to_string(i), "bob");
    // The total counts what was ever added, not what is kept. Five additions with room for three
    // leave ids 2 to 4; the sixth gets id 5 and pushes out id 2.
    EXPECT_EQ(store.TotalItemCount(), 5);
    EXPECT_EQ(store.FirstItemId(), 2);
    EXPECT_EQ(store.Item(1), nullptr);
    const IMessage* kept = store.Item(4);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(store.Item(2)->Message(), "2");
    EXPECT_EQ(kept->Message(), "4");
    store.Add(MessageTypeAuthor::Other, "5", "bob");
    EXPECT_EQ(store.Item(4), kept) << "the others stay in place as the oldest goes";
    EXPECT_EQ(store.FirstItemId(), 3);
    EXPECT_EQ(VelChatMessageContext<VelChatMessage>().Capacity(), 2000u);
}

TEST(VelChatMessage, SetFillsOnlyARecordWithoutMessage) {
    VelChatMessage record;
    record.Set(MessageTypeAuthor::Other, "", "bob");  // an empty message leaves it open
    EXPECT_EQ(record.AuthorNick(), "bob");
    record.Set(MessageTypeAuthor::My, "hi", "alice");
    EXPECT_EQ(record.TypeAuthor(), MessageTypeAuthor::My);
    EXPECT_EQ(record.Message(), "hi");
    EXPECT_EQ(record.AuthorNick(), "alice");
    // The record has had a message since the call before, so type, text and nick of this call are
    // all ignored.
    record.Set(MessageTypeAuthor::Other, "changed", "carol");
    EXPECT_EQ(record.TypeAuthor(), MessageTypeAuthor::My);
    EXPECT_EQ(record.Message(), "hi");
    EXPECT_EQ(record.AuthorNick(), "alice");
}

// Fields are joined without escaping, as "a | b" shows, so the text cannot be split back reliably.
TEST(VelChatMessage, TextFormNamesTheAuthorKind) {
    struct Case {
        MessageTypeAuthor type;
        const char* message;
        const char* nick;
        const char* text;
    } cases[] = {
        {MessageTypeAuthor::Other, "hi", "bob", "TypeAuthor:Other | AuthorNick:bob | Message:hi"},
        {MessageTypeAuthor::System, "Connected", "", "TypeAuthor:System | AuthorNick: | Message:Connected"},
        {MessageTypeAuthor::My, "a | b", "me", "TypeAuthor:My | AuthorNick:me | Message:a | b"},
    };
    for (const Case& c : cases) {
        VelChatMessage record;
        record.Set(c.type, c.message, c.nick);
        EXPECT_EQ(record.ToString(), c.text);
    }
    // A value without an enumerator is given as its number.
    EXPECT_EQ(MessageTypeAuthorName(static_cast<MessageTypeAuthor>(7)), "7");
}
