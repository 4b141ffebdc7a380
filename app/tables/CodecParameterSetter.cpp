/*
 * Turns the pickers' selection into codec fields, a free output name and queue cells. Apply resets
 * the fields, finds the row by key, applies it and only then writes the cells, so they show the
 * finished values.
 */
#include "app/tables/CodecParameterSetter.h"

#include <string>

namespace tables {

namespace {

rtl::String Decimal(std::int32_t n) {
  const std::string text = std::to_string(n);
  return rtl::String(text.begin(), text.end());
}

}  // namespace

void WriteCodecCells(const TVideoFields& v, IQueueRowCells& row) {
  row.SetSubItem(10, v.Video_VideoCodec);
  row.SetSubItem(11, v.Video_AudioCodec);
  row.SetSubItem(12, v.Video_AudioChannels);
  row.SetSubItem(13, v.Video_VideoTag);
  row.SetSubItem(14, v.Video_FileExt);
  row.SetSubItem(15, v.Video_FrameSize);
  row.SetSubItem(16, Decimal(v.Video_VideoBitrate));
  row.SetSubItem(17, v.Video_FrameRate);
  row.SetSubItem(18, Decimal(v.Video_AudioBitrate));
  row.SetSubItem(19, v.Video_AudioSampleRate);
  row.SetSubItem(20, v.Video_FrameAspectRatio);
  row.SetSubItem(21, v.Video_DisableVideo ? u"True" : u"False");
  row.SetSubItem(22, v.Video_TargetType);
  row.SetSubItem(23, v.Video_NormType);
}

bool TCodecParameterSetter::Apply(TVideoFields& video, const TCodecStepInput& input) const {
  video.Reset();
  video.Video_DisableVideo = false;
  std::optional<TProfileKey> key = categories_.KeyOf(input.Selection);
  const TFormatCodecRow* row = key ? table_.Find(*key) : nullptr;
  // Covers both a selection without a key and a key without a row.
  if (!row) return false;

  // Reset keeps Video_AddFileName, so the input name is still there to build from.
  video.Video_OutPutFileName =
      BuildOutputFileName(input.OutputFolder, video.Video_AddFileName, row->Ext);
  row->ApplyTo(video);
  // A taken a.mp4 becomes a_1.mp4, then a_2.mp4, until neither the queue nor, unless overwriting,
  // the disk has it.
  video.Video_OutPutFileName = MakeUniqueOutputFileName(
      video.Video_OutPutFileName, input.OutputFolder, input.Overwrite, FileExists, Queued);

  if (input.SelectedRow) WriteCodecCells(video, *input.SelectedRow);
  return true;
}

}  // namespace tables
