// Records what a stream delivers as a marble string: values separated by spaces, '|' for
// the completion, 'X' for an error. With frame stamps each entry is "frame:entry", where
// frame is the engine frame it arrived in.
//
//     Marbles m;
//     subject.Where(odd).Subscribe(m.Observer<int>());
//     EXPECT_EQ(m.Str(), "1 3 |");
#pragma once

#include "engine/Time.h"
#include "rx/Observable.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rxtest {

inline std::string ToText(int v) { return std::to_string(v); }
inline std::string ToText(long v) { return std::to_string(v); }
inline std::string ToText(long long v) { return std::to_string(v); }
inline std::string ToText(bool v) { return v ? "T" : "F"; }
inline std::string ToText(const std::string& v) { return v; }
inline std::string ToText(rx::Unit) { return "()"; }
template <class T>
std::string ToText(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + ToText(v[i]);
    return out + "]";
}

enum class Stamp { None, Frame };

class Marbles {
public:
    explicit Marbles(Stamp s = Stamp::None) : stamp(s) {}

    template <class T>
    rx::ObserverPtr<T> Observer() {
        return std::make_shared<Recording<T>>(log, stamp);
    }
    std::string Str() const {
        std::string out;
        for (std::size_t i = 0; i < log->size(); ++i) out += (i ? " " : "") + (*log)[i];
        return out;
    }
    std::size_t Count() const { return log->size(); }
    void Clear() { log->clear(); }

private:
    using Log = std::shared_ptr<std::vector<std::string>>;

    template <class T>
    class Recording final : public rx::Observer<T> {
    public:
        Recording(Log l, Stamp s) : log(std::move(l)), stamp(s) {}
        void OnNext(const T& v) override { Add(ToText(v)); }
        void OnError(std::exception_ptr) override { Add("X"); }
        void OnCompleted() override { Add("|"); }

    private:
        void Add(std::string entry) {
            if (stamp == Stamp::Frame) entry = std::to_string(engine::Time::FrameCount()) + ":" + entry;
            log->push_back(std::move(entry));
        }
        Log log;
        Stamp stamp;
    };

    Log log = std::make_shared<std::vector<std::string>>();
    Stamp stamp;
};

}  // namespace rxtest
