// The one registration point: the settings become the ordered list of features. The
// order is the order of their lines where several write after one event: numbers before
// guards (a record's number line comes before its damaged guards), guards before the
// quarantine (a check lists damaged guards first), and the features that count or act
// on a finished call last. A new diagnostic is one file, one row of the option table,
// and one line here.
#include "break_at.h"
#include "diagnostics.h"
#include "guards_and_fill.h"
#include "heap_profile.h"
#include "leak_reachability.h"
#include "numbers_and_stacks.h"
#include "periodic_check.h"
#include "quarantine.h"
#include "statistics.h"

namespace Kavro {

void Diagnostics::RegisterFeatures(const HoardexOptions& options) {
  if (options.NumbersOn()) numbers_ = Add<NumbersAndStacks>(options, layout_, lines_);
  if (options.guards != 0 || options.fill) {
    Add<GuardsAndFill>(layout_, tracked_, lines_, numbers_, options.fill,
                       options.fill && options.quarantine == 0);
  }
  if (options.quarantine != 0) Add<Quarantine>(options.quarantine, layout_, lines_, numbers_);
  if (options.stats) statistics_ = Add<Statistics>();
  if (options.profile) profile_ = Add<HeapProfile>(options, *numbers_, lines_);
  if (options.breakAt != 0) Add<BreakAt>(options.breakAt, *numbers_, lines_);
  if (options.checkEvery != 0) Add<PeriodicCheck>(options.checkEvery, *this);
  if (options.reachability) Add<LeakReachability>(tracked_, lines_);
}

}  // namespace Kavro
