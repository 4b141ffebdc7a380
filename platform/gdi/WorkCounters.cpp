/*
 * Keeps one process-wide set of work counters, made on first use.
 */
#include "platform/gdi/WorkCounters.h"

namespace gdi {

TWorkCounters& WorkCounters() {
  static TWorkCounters counters;
  return counters;
}

}  // namespace gdi
