/*
 * Redraws one status line in place on standard error. Draw measures the time since construction
 * and lets Line build the text, which uses Clock for the time left. fDrawn records that a line is
 * on the screen, so Clear erases only after a Draw.
 */
#include "TProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace calyxa::cli {

TProgressBar::TProgressBar(bool shown, size_t total)
    : fShown(shown), fTotal(total), fStart(std::chrono::steady_clock::now())
{
}

std::string TProgressBar::Clock(double seconds)
{
    // Adding a half rounds to the nearest second: 59.6 becomes 60 and prints as "1:00".
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string TProgressBar::Line(size_t done, size_t total, double elapsed)
{
    constexpr size_t kWidth = 30;
    // An empty job shows a full bar and avoids dividing by zero. Capping done at total keeps
    // kWidth - filled from wrapping around; 5 of 20 fills 5 * 30 / 20 = 7 cells.
    const size_t filled = total == 0 ? kWidth : std::min(done, total) * kWidth / total;
    std::string line;
    line.reserve(96);
    line += '[';
    line.append(filled, '#');
    line.append(kWidth - filled, '.');
    line += "]  ";
    line += std::to_string(done);
    line += '/';
    line += std::to_string(total);
    char tail[96];
    // Without a finished file or elapsed time there is no rate to divide by. With 50 of 200 done
    // in 10 seconds, the rate is 5.0 and 150 / 5 leaves "0:30".
    if (done > 0 && elapsed > 0) {
        const double rate = static_cast<double>(done) / elapsed;
        const size_t left = total > done ? total - done : 0;
        std::snprintf(tail, sizeof tail, "  %.1f files/s  %s left", rate,
                      Clock(static_cast<double>(left) / rate).c_str());
    } else {
        std::snprintf(tail, sizeof tail, "  -- files/s  --:-- left");
    }
    line += tail;
    return line;
}

void TProgressBar::Draw(size_t done)
{
    if (!fShown)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
    std::string line = "\r";
    line += Line(done, fTotal, elapsed);
    // Erases the rest of the line, or a shorter text would leave the end of the previous one
    // standing.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    fDrawn = true;
}

void TProgressBar::Clear()
{
    if (fDrawn)
        std::fputs("\r\033[K", stderr);
    fDrawn = false;
}

} // namespace calyxa::cli
