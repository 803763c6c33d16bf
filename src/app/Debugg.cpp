/*
 * Formats the engine clock as a time stamp: a count of 1234567 becomes 1.235 under the classic C++
 * locale.
 */
#include "app/Debugg.h"

#include "engine/Application.h"
#include "engine/Time.h"

#include <iomanip>
#include <locale>
#include <sstream>

std::string Debugg::time() {
    if (!engine::Application::IsPlaying()) return "0.0";
    std::ostringstream out;
    out.imbue(std::locale());
    out << std::fixed << std::setprecision(3) << engine::Time::RealTimeSinceStart().count() / 1e6;
    return out.str();
}
