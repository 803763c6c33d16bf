/*
 * Joins several streams into one that emits a single Unit when the last of them has completed,
 * then completes. Each source gets its own WhenAllInner, which ignores values and reports the end
 * to one shared WhenAllSink; the sink counts down, and passes on an error without waiting for the
 * rest.
 */
#include "rx/Observable.h"

namespace rx {

namespace {

class WhenAllSink final : public detail::MultiSink<Unit> {
public:
    WhenAllSink(const ObserverPtr<Unit>& to, std::size_t count) : MultiSink<Unit>(to), remaining(count) {}
    void SourceCompleted() {
        if (--remaining > 0) return;
        EmitNext(Unit{});
        EmitCompleted();
    }

private:
    std::size_t remaining;
};

class WhenAllInner final : public Observer<Unit> {
public:
    explicit WhenAllInner(std::shared_ptr<WhenAllSink> s) : sink(std::move(s)) {}
    void OnNext(const Unit&) override {}
    void OnError(std::exception_ptr error) override { sink->EmitError(std::move(error)); }
    void OnCompleted() override {
        // A source that reports its end twice must count once, or the sink would finish while
        // another still runs.
        if (ended) return;
        ended = true;
        sink->SourceCompleted();
    }

private:
    std::shared_ptr<WhenAllSink> sink;
    bool ended = false;
};

class WhenAllSource final : public Observable<Unit>::Source {
public:
    explicit WhenAllSource(std::vector<Observable<Unit>> from) : sources(std::move(from)) {}
    Subscription Subscribe(const ObserverPtr<Unit>& observer) override {
        // With no sources, nothing would ever count the sink down.
        if (sources.empty()) {
            observer->OnNext(Unit{});
            observer->OnCompleted();
            return {};
        }
        // The full count is set before the first subscribe, so a source that completes during its
        // Subscribe cannot end the whole early: of 3, it leaves 2.
        auto sink = std::make_shared<WhenAllSink>(observer, sources.size());
        for (auto& s : sources) {
            if (sink->done) break;
            sink->AddInner(s.Subscribe(ObserverPtr<Unit>(std::make_shared<WhenAllInner>(sink))));
        }
        return detail::HandleOf(sink);
    }

private:
    std::vector<Observable<Unit>> sources;
};

}  // namespace

Observable<Unit> WhenAll(std::vector<Observable<Unit>> sources) {
    return Observable<Unit>(std::make_shared<WhenAllSource>(std::move(sources)));
}

}  // namespace rx
