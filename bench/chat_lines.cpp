// The cost of handling server lines in the chat client.
//
//   BM_ClassifyCorpus      tokenizing and dispatching realistic lines (goal: <= 300 ns a line)
//   BM_ClientSteadyState   the client's whole path: framing, rules, user list, message queue
//   BM_Adversarial*        8 KiB and 64 KiB lines of ':' '!' and spaces: linear, never worse
//   BM_Flood100k           100,000 lines arriving as the socket transport hands them over
//                          (8 chunks of 16 KiB a frame), shown through the frame budget:
//                          frames needed, and the most messages ever waiting to be shown
#include "app/ExternalServices/Chat/IrcLineFramer.h"
#include "app/ExternalServices/Chat/IrcLineRules.h"
#include "app/ExternalServices/Chat/VelIrcProtocol.h"
#include "engine/Clock.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Vellor::ExternalServices::Chat;

namespace {

// Built on the first call and shared by reference afterwards, so the timed loops don't pay for
// making the strings. The lines carry no line ending; callers that feed the framer append it. In
// the ACTION line the literal is split after \x01 because A and C are hex digits and would
// otherwise be read as part of the escape.
const std::vector<std::string>& Corpus() {
    static const std::vector<std::string> lines = {
        ":alice!~alice@203.0.113.7 PRIVMSG #lobby :hi everyone, how is it going?",
        ":bob!bob@198.51.100.23 PRIVMSG #lobby :fine, thanks! did you see the new section on bridges?",
        ":carl!~c@host-77.example.net JOIN #lobby",
        ":dave!dave@2001:db8::1 PART #lobby :see you later",
        ":erin!erin@example.org QUIT :Ping timeout: 121 seconds",
        "PING :irc.example.net",
        ":irc.example.net 353 me = #lobby :me @alice +bob carl %dave ~erin frank gina hank ivy",
        ":irc.example.net 366 me #lobby :End of /NAMES list.",
        ":irc.example.net 005 me CHANTYPES=# PREFIX=(qaohv)~&@%+ NICKLEN=30 :are supported by this server",
        ":irc.example.net NOTICE me :*** You are connected using TLS, please JOIN #help for questions",
        ":irc.example.net 372 me :- Welcome to the network. Be nice. PING :nothing here",
        ":frank!f@192.0.2.4 PRIVMSG me :a private word",
        ":gina!g@192.0.2.5 NOTICE #lobby :channel notice",
        ":hank!h@192.0.2.6 PRIVMSG #lobby :\x01" "ACTION waves\x01",
        ":ivy!i@192.0.2.7 MODE #lobby +o alice",
        ":alice!~alice@203.0.113.7 PRIVMSG #lobby :" + std::string(300, 'x'),
    };
    return lines;
}

void BM_ClassifyCorpus(benchmark::State& state) {
    const auto& lines = Corpus();
    // Reused for each line, so storage it has already grown can serve the next one instead of
    // being part of every measurement.
    IrcMessage scratch;
    IrcRuleState rules{true, "me"};
    std::size_t i = 0;
    for (auto _ : state) {
        IrcLineAction a = ClassifyIrcLine(lines[i], rules, scratch);
        benchmark::DoNotOptimize(a);
        // Wraps by comparison rather than a modulo, which keeps a division out of a loop meant to
        // measure a few hundred nanoseconds.
        if (++i == lines.size()) i = 0;
    }
    // One iteration classifies one line, so the reported time per iteration is already the time
    // per line.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyCorpus);

// A connection whose bytes the benchmark hands over directly.
class BenchLink final : public IChatLink {
public:
    // Keeps only the data callback. The second one is dropped, so this link has no way to report
    // an end of the connection.
    void StartReading(std::function<void(std::string_view)> data, std::function<void()>) override {
        onData = std::move(data);
    }
    bool WriteLine(std::string_view) override { return true; }
    // Clearing the callback turns any later Receive into a no-op.
    void Close() override { onData = nullptr; }
    void Receive(std::string_view bytes) {
        if (onData) onData(bytes);
    }

private:
    std::function<void(std::string_view)> onData;
};

// Completes Open synchronously: done runs before Open returns, with a fresh link and an empty
// string.
class BenchTransport final : public IChatTransport {
public:
    void Open(const ChatEndpoint&, std::chrono::milliseconds, engine::CancellationToken,
              std::function<void(std::shared_ptr<IChatLink>, std::string)> done) override {
        // Stored before done is called, and co-owned here, so that the benchmark can push bytes
        // into the same link the client was given. A further Open replaces it.
        link = std::make_shared<BenchLink>();
        done(link, {});
    }
    std::shared_ptr<BenchLink> link;
};

// Swallows what the client reports and answers with empty values, so the measured cost is the
// client's and not that of keeping a message history.
class NullController final : public IChat {
public:
    bool IsConnected() const override { return false; }
    const std::string& Nick() const override { return nick; }
    UserList Users() const override { return {}; }
    rx::Observable<IChat*> InitAsObservable() override { return {}; }
    engine::Event<>& NicknameIsAlreadyInUse() override { return refused; }
    int TotalMessageCount() const override { return 0; }
    int FirstMessageId() const override { return 0; }
    const IMessage* GetMessageById(int) const override { return nullptr; }
    int PendingMessageCount() const override { return 0; }
    const std::string* PendingMessage(int) const override { return nullptr; }
    void Connect(const std::string&) override {}
    void OnConnected(const std::string&) override {}
    void OnDisconnected() override {}
    void OnReciveMessage(MessageTypeAuthor, const std::string&, const std::string&) override {}
    void OnRecivePersonalMessage(MessageTypeAuthor, const std::string&, const std::string&,
                                 const std::string&) override {}
    void SendMessageToChannel(const std::string&) override {}
    void SendMessageToUser(const std::string&, const std::string&) override {}

private:
    // Members rather than temporaries because Nick() and NicknameIsAlreadyInUse() return
    // references.
    std::string nick;
    engine::Event<> refused;
};

// A connected client on a manual clock. Members are destroyed in reverse order, so irc goes before
// the controller it points to, and the engine before the clock it was given.
struct ClientRig {
    engine::ManualClock clock;
    std::unique_ptr<engine::Engine> running;
    NullController controller;
    std::shared_ptr<BenchTransport> transport = std::make_shared<BenchTransport>();
    std::unique_ptr<VelIrcProtocol> irc;

    ClientRig() {
        engine::EngineOptions options;
        options.clock = &clock;
        running = std::make_unique<engine::Engine>(options);
        irc = std::make_unique<VelIrcProtocol>("irc.example.net", 6667, "lobby", &controller,
                                               VelIrcProtocolParts{transport, [] { return 0.5; }});
        // The order matters: transport->link is null until the client has called Open, so
        // connecting and running a frame must come before the first Receive.
        irc->Connect("me");
        running->RunFrame();
        transport->link->Receive(":irc.example.net 001 me :Welcome\r\n:irc.example.net 005 me :are supported\r\n"
                                 ":me!m@h JOIN #lobby\r\n");
    }
    // Ends only when Update has emptied the queue; there is no limit on the number of rounds.
    void Drain() {
        while (irc->QueuedMessageCount() > 0) irc->Update();
    }
};

void BM_ClientSteadyState(benchmark::State& state) {
    ClientRig rig;
    std::string chunk;
    // The chunk ends on a line ending, so no partial line is carried from one iteration into the
    // next.
    for (const auto& line : Corpus()) chunk += line + "\r\n";
    std::size_t perChunk = Corpus().size();
    for (auto _ : state) {
        rig.transport->link->Receive(chunk);
        // Emptying the queue in each iteration keeps a backlog from growing with the iteration
        // count.
        rig.Drain();
        rig.clock.Advance(std::chrono::milliseconds(16));
        rig.running->RunFrame();
    }
    // An iteration handles the whole corpus, 16 lines, so 1,000 iterations count as 16,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perChunk));
}
BENCHMARK(BM_ClientSteadyState);

std::string AdversarialLine(std::size_t bytes) {
    // sizeof counts the terminating zero, hence the minus one below: 14 characters repeat, and
    // position 14 takes the first one again.
    const char pattern[] = ":! :!! : !:: !";
    std::string s;
    s.reserve(bytes);
    while (s.size() < bytes) s.push_back(pattern[s.size() % (sizeof pattern - 1)]);
    return s;
}

// range(1): 0 the bare pattern, 1 the pattern as the text of a channel message, 2 a
// prefix without spaces (one long token).
void BM_AdversarialClassify(benchmark::State& state) {
    std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string line = AdversarialLine(bytes);
    if (state.range(1) == 1) line = ":n!u@h PRIVMSG #lobby :" + line;
    // Replaces the pattern altogether. For 8192 bytes the line is 8211 long: the colon, the run,
    // and 18 characters of command and text.
    if (state.range(1) == 2) line = ":" + std::string(bytes, '!') + " PRIVMSG #lobby :x";
    IrcMessage scratch;
    for (auto _ : state) {
        IrcLineAction a = ClassifyIrcLine(line, {true, "me"}, scratch);
        benchmark::DoNotOptimize(a);
    }
    // Uses the final length, wrapping included. With linear cost the byte rate stays about the
    // same from 8 KiB to 64 KiB; a quadratic scan would cut it to roughly an eighth.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_AdversarialClassify)->ArgsProduct({{8 << 10, 64 << 10}, {0, 1, 2}});

void BM_AdversarialFraming(benchmark::State& state) {
    // The line ending completes the line within each Feed, so iterations don't pile up into one
    // ever longer line.
    std::string bytes = AdversarialLine(static_cast<std::size_t>(state.range(0))) + "\r\n";
    IrcLineFramer framer;
    std::vector<std::string> out;
    for (auto _ : state) {
        // Keeps the vector's capacity, so its growth is paid only at the start.
        out.clear();
        framer.Feed(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_AdversarialFraming)->Arg(8 << 10)->Arg(64 << 10);

void BM_Flood100k(benchmark::State& state) {
    constexpr std::size_t CHUNK = 16 * 1024, CHUNKS_PER_FRAME = 8;
    std::string burst;
    // 100,000 lines are 6,250 full rounds of the 16-line corpus.
    for (int i = 0; i < 100000; ++i) burst += Corpus()[static_cast<std::size_t>(i) % Corpus().size()] + "\r\n";
    double frames = 0, mostQueued = 0;
    for (auto _ : state) {
        // A new client for each iteration, so no users or messages carry over; its setup and
        // teardown are inside the timed part.
        ClientRig rig;
        // A view into burst, which stays unchanged, so cutting off chunks copies nothing and each
        // iteration can start from the whole text.
        std::string_view rest = burst;
        int n = 0;
        // Runs on after the last byte until the queue is empty. The cap on n ends the loop even if
        // the queue does not drain; the frames counter then reads 100000.
        while ((!rest.empty() || rig.irc->QueuedMessageCount() > 0) && n < 100000) {
            for (std::size_t c = 0; c < CHUNKS_PER_FRAME && !rest.empty(); ++c) {
                // Chunks are cut by size alone, so a line may be split across two Receive calls
                // and must be joined again by the client. The last chunk may be shorter.
                std::size_t take = std::min(CHUNK, rest.size());
                rig.transport->link->Receive(rest.substr(0, take));
                rest.remove_prefix(take);
            }
            // Sampled after the frame's bytes have arrived and before Update takes messages out,
            // which is when the queue is fullest. The maximum spans all iterations, while frames
            // keeps the last one's count.
            mostQueued = std::max(mostQueued, static_cast<double>(rig.irc->QueuedMessageCount()));
            rig.clock.Advance(std::chrono::milliseconds(16));
            rig.running->RunFrame();
            // Called once per frame, unlike Drain, so a backlog can build up and the frame count
            // shows how long it takes to clear.
            rig.irc->Update();
            ++n;
        }
        frames = n;
    }
    state.counters["frames"] = frames;
    state.counters["mostQueued"] = mostQueued;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100000));
}
BENCHMARK(BM_Flood100k)->Unit(benchmark::kMillisecond);

}  // namespace
