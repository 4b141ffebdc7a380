// One conversion with a main profile, through the engine's task component
// as the program converts. Kept apart from the time space so that a
// reference engine built from another tree (bench/timeline/reference)
// converts with the same code: it uses only the component's and the
// profile tables' interfaces, which every landed tree has.
#pragma once

#include <string>

#include "app/tables/VideoFields.h"
#include "engine/TaskOptions.h"

namespace timespace {

// The output record a profile's fields give, as the program builds it.
engine::TOutputOptions ProfileRecord(const tables::TVideoFields& AFields);

struct TConversion {
  bool Ended = false;     // within the wait
  bool Finished = false;  // reported a success
  std::string Message;
  std::string Output;
  double Seconds = 0;
};
// Converts AInput with the main profile AProfile to AOutput (its extension
// added), stopping it after AWaitSeconds.
TConversion ConvertWithProfile(const std::string& AInput, int AProfile, const std::string& AOutput,
                               double AWaitSeconds);

}  // namespace timespace
