/*
 * Keeps a count of losses in a row and turns it into a wait that doubles from the first delay and
 * is then spread by a random factor.
 */
#include "app/ExternalServices/Chat/ReconnectBackoff.h"

#include <algorithm>
#include <memory>
#include <random>

namespace Vellor::ExternalServices::Chat {

ReconnectBackoff::ReconnectBackoff(std::function<double()> randomSource) : random(std::move(randomSource)) {
    if (!random) {
        auto engine = std::make_shared<std::minstd_rand>(std::random_device{}());
        random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
    }
}

ReconnectBackoff::Millis ReconnectBackoff::NextDelay(Millis uptime) {
    if (uptime >= STABLE_AFTER) lossesInARow = 0;
    int losses = lossesInARow;
    lossesInARow = std::min(lossesInARow + 1, 30);
    if (losses == 0) return FIRST_DELAY;
    double base = static_cast<double>(FIRST_DELAY.count());
    for (int i = 0; i < losses && base < static_cast<double>(MAX_DELAY.count()); ++i) base *= 2;
    base = std::min(base, static_cast<double>(MAX_DELAY.count()));
    // With three earlier losses the base is 8000 ms, and draws of 0 and 1 give about 6400 and 9600
    // ms; the spread follows the cap.
    double factor = 1.0 - JITTER + 2.0 * JITTER * std::clamp(random(), 0.0, 1.0);
    return Millis(static_cast<Millis::rep>(base * factor));
}

}  // namespace Vellor::ExternalServices::Chat
