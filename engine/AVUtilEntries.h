// Entry points bound from libavutil (see FFEntries.h for how lists are used).
//
// A colleague who needs another avutil function adds one X(name) line here;
// nothing else changes. Every name must be exported by libavutil.so.57.
#pragma once

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

// Only real exported functions can stand here. Header inlines and macros such as av_q2d, av_cmp_q
// and av_err2str have no symbol to look up; av_err2str in turn calls av_strerror, which is listed.
// Memory from av_malloc and its relatives must go back through av_free or av_freep, not the C
// library's free. av_freep, av_frame_free and av_fifo_freep2 take the address of the pointer and
// clear it. The av_fifo names count elements of the size given to av_fifo_alloc2, while the
// av_audio_fifo names count samples per channel.
#define TVL_AVUTIL_ENTRIES(X)                                                   \
  /* library identity and logging */                                          \
  X(avutil_version) X(av_version_info)                                         \
  X(av_log) X(av_vlog) X(av_log_default_callback) X(av_log_get_level)          \
  X(av_log_set_callback) X(av_log_set_level) X(av_log_set_flags)              \
  X(av_log_format_line2) X(av_default_item_name)                               \
  /* memory and strings */                                                     \
  X(av_malloc) X(av_mallocz) X(av_realloc) X(av_realloc_f) X(av_free)          \
  X(av_freep) X(av_strdup) X(av_strndup) X(av_strlcpy) X(av_strlcat)          \
  X(av_strstart) X(av_stristart) X(av_strcasecmp) X(av_strncasecmp)           \
  X(av_fast_malloc) X(av_fast_realloc) X(av_get_token) X(av_strerror)          \
  X(av_display_rotation_get)                                                   \
  X(av_get_media_type_string) X(av_get_picture_type_char)                      \
  /* arithmetic and time */                                                    \
  X(av_compare_ts) X(av_gcd) X(av_reduce) X(av_rescale) X(av_rescale_rnd)      \
  X(av_rescale_q) X(av_rescale_q_rnd) X(av_find_nearest_q_idx) X(av_d2q)       \
  X(av_mul_q) X(av_div_q) X(av_add_q) X(av_gettime) X(av_gettime_relative)     \
  X(av_usleep) X(av_parse_time) X(av_parse_video_rate) X(av_parse_video_size)  \
  X(av_parse_ratio)                                                            \
  /* pixel formats and pictures */                                             \
  X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_get_pix_fmt_string)           \
  X(av_pix_fmt_desc_get) X(av_pix_fmt_desc_next) X(av_pix_fmt_desc_get_id)     \
  X(av_pix_fmt_get_chroma_sub_sample) X(av_get_bits_per_pixel)                 \
  X(av_image_alloc) X(av_image_fill_arrays) X(av_image_fill_linesizes)         \
  X(av_image_get_buffer_size) X(av_image_copy) X(av_image_copy_plane)          \
  X(av_image_copy_to_buffer) X(av_image_check_size)                            \
  /* sample formats and channel layouts */                                     \
  X(av_get_sample_fmt) X(av_get_sample_fmt_name) X(av_get_sample_fmt_string)   \
  X(av_get_bytes_per_sample) X(av_sample_fmt_is_planar)                        \
  X(av_get_packed_sample_fmt) X(av_samples_get_buffer_size) X(av_samples_alloc)\
  X(av_samples_fill_arrays) X(av_samples_set_silence)                          \
  X(av_samples_copy)                                                           \
  X(av_channel_layout_default) X(av_channel_layout_from_mask)                  \
  X(av_channel_layout_copy) X(av_channel_layout_compare)                       \
  X(av_channel_layout_uninit) X(av_channel_layout_describe)                    \
  X(av_channel_layout_check)                                                   \
  /* frames */                                                                 \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_ref) X(av_frame_unref)         \
  X(av_frame_move_ref) X(av_frame_clone) X(av_frame_get_buffer)                \
  X(av_frame_make_writable) X(av_frame_copy) X(av_frame_copy_props)            \
  /* dictionaries and options */                                               \
  X(av_dict_get) X(av_dict_set) X(av_dict_set_int) X(av_dict_copy)             \
  X(av_dict_free) X(av_dict_count) X(av_dict_parse_string)                     \
  X(av_opt_find) X(av_opt_next) X(av_opt_set) X(av_opt_set_int)                \
  X(av_opt_set_double) X(av_opt_set_q) X(av_opt_set_bin) X(av_opt_set_dict)    \
  X(av_opt_set_defaults) X(av_opt_get) X(av_opt_get_int) X(av_opt_free)        \
  X(av_opt_child_class_iterate)                                                \
  /* FIFOs */                                                                  \
  X(av_fifo_alloc2) X(av_fifo_freep2) X(av_fifo_write) X(av_fifo_read)         \
  X(av_fifo_peek) X(av_fifo_can_read) X(av_fifo_can_write) X(av_fifo_grow2)    \
  X(av_fifo_drain2) X(av_fifo_reset2)                                          \
  X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_realloc)        \
  X(av_audio_fifo_write) X(av_audio_fifo_read) X(av_audio_fifo_peek)          \
  X(av_audio_fifo_size) X(av_audio_fifo_space) X(av_audio_fifo_drain)          \
  X(av_audio_fifo_reset)
