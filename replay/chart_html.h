// The replay's interactive chart: one HTML page that holds every bar of a run.
#pragma once

#include <ostream>
#include <string>

#include "settings.h"
#include "simulate.h"

namespace Replay {

struct HtmlChartOptions {
  std::string title;
  int digits = 5;
};

// A self-contained page (it loads nothing): the whole history with every level, signal, pending
// price and order of the run, zoomed and panned with the mouse, a read-out of the table's values
// at the bar under the cursor, and each series switched on and off.
void WriteChartHtml(std::ostream& out, const ReplayResult& result, const Settings& settings,
                    const HtmlChartOptions& options);

}  // namespace Replay
