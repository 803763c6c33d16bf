// ChatHistoryStore: the newest lines of a chat room kept across runs, in SQLite in the data
// directory (chat-history.sqlite), so that the next start shows them above an "Earlier" line.
//
//     ChatHistoryStore store(engine::Paths::DataDirectory() / ChatHistoryStore::FILE_NAME, "irc.example.net:6667/#lobby");
//     for (const StoredChatLine& line : store.Load()) ...     // oldest first, at most the limit
//     store.Add({MessageTypeAuthor::Other, "bob", "hi", time, false});
//     store.Flush();                                          // once a frame: one transaction
//
// Each room (server and channel) keeps its own newest `limit` lines; a flush writes the lines
// added since the last one and drops what is beyond the limit in one durable transaction, so
// a kill at any moment leaves the lines as they were before or after it. Values are bound,
// never spliced into the SQL. A file SQLite reports as damaged is moved aside
// ("<file>.corrupt-<UTC time>") and an empty store takes its place. When the store cannot be
// used at all (a read-only data directory), lines are kept for this run only and a warning
// says so once.
//
// Threading: main thread only (one store a file at a time).
#pragma once

#include "app/ExternalServices/Chat/ChatMessages.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Vellor::ExternalServices::Chat {

struct StoredChatLine {
    MessageTypeAuthor typeAuthor = MessageTypeAuthor::Other;
    std::string authorNick;
    std::string message;
    MessageTime time{};
    bool mention = false;
};

class ChatHistoryStore {
public:
    static constexpr std::size_t LINE_LIMIT = 500;
    static constexpr const char* FILE_NAME = "chat-history.sqlite";

    ChatHistoryStore(std::filesystem::path file, std::string room, std::size_t limit = LINE_LIMIT);
    ~ChatHistoryStore();
    ChatHistoryStore(const ChatHistoryStore&) = delete;
    ChatHistoryStore& operator=(const ChatHistoryStore&) = delete;

    // The room's stored lines, oldest first.
    std::vector<StoredChatLine> Load();
    // Keeps `line` for the next Flush.
    void Add(StoredChatLine line);
    bool HasUnflushed() const { return !unflushed.empty(); }
    // Writes the lines added since the last flush; false when they did not reach the disk.
    bool Flush();
    // Forgets every stored line of every room (and the ones not yet flushed).
    bool Clear();

    const std::filesystem::path& File() const { return file; }

private:
    bool Open();
    void Warn(const std::string& why);

    struct Db;
    std::filesystem::path file;
    std::string room;
    std::size_t limit;
    std::unique_ptr<Db> db;
    bool tried = false;
    bool warned = false;
    std::vector<StoredChatLine> unflushed;
};

}  // namespace Vellor::ExternalServices::Chat
