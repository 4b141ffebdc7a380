// One conversion as the partial-file suites make it: the input to an
// MPEG-4 output, overwriting on or off, with a call at every progress
// report (after each packet).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/FFmpeg.h"
#include "platform/rtl/Strings.h"

namespace partialfiletest {

// The transcoder after its run of AInput to AOutput; AOnReport, where set,
// is called with the file index of every report.
inline std::unique_ptr<engine::TCustomFFmpeg> ConvertTo(const std::string& AInput, const std::string& AOutput,
                                                        bool AKeepExisting,
                                                        const std::function<void(int AFileIndex)>& AOnReport = nullptr) {
  auto t = std::make_unique<engine::TCustomFFmpeg>(20);
  t->Reset();
  t->SetKeepExisting(AKeepExisting);
  EXPECT_TRUE(t->OpenInputFile(rtl::FileNameToString(AInput))) << rtl::U8(t->LastErrMsg());
  t->ApplyOption(u"vcodec", u"mpeg4");
  // The name as the file system gives it, bytes that are no UTF-8 included.
  EXPECT_EQ(1, t->OpenOutputFile(rtl::FileNameToString(AOutput), false)) << rtl::U8(t->LastErrMsg());
  if (AOnReport) {
    t->ReportInterval = -1;
    t->FOnProgress = [AOnReport](rtl::TObject*, int AFileIndex, int, float, float, double, int64_t, int64_t,
                                 int64_t) { AOnReport(AFileIndex); };
  }
  t->StartConvert(false, rtl::tpNormal);
  return t;
}

}  // namespace partialfiletest
