// What a start checks on disk before anything runs, done beside the window:
// the names each row is to write (taken names renumbered, a name a row reads
// or another row writes refused), each row's source opened and its output
// set up as an engine task. Every look at a disk runs on threads of its
// own. A row whose source's disk has not answered yet when the others are
// ready is never given up: the others go on, and its check goes on beside
// them; once it answers the row is handed over as a late row (TLateRows).
//
// The checks see the queue as it stood when the start was asked: a row is
// told by its place then. Each check costs the same per row at any length
// of the queue: names are looked up in sets, never compared row by row.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FFmpegVCL.h"
#include "engine/RunFailure.h"
#include "engine/TaskOptions.h"
#include "platform/rtl/Types.h"

namespace app {

// A queue row as the start took it.
struct TStartRow {
  rtl::String Source;      // the file it converts (its caption)
  rtl::String OutputName;  // its output name (no folder)
  bool Picked = false;     // the name is one the program picked
  bool HasSlot = false;    // it has a job slot, and so the options below
  engine::TInputOptions Input;
  engine::TOutputOptions Output;  // the slot's, from the row's cells
};

struct TStartRequest {
  std::vector<TStartRow> Rows;
  rtl::String Folder;  // the output folder
  bool Overwrite = false;
  std::vector<engine::TWrittenFile> OwnOutputs;  // the window's own earlier outputs
  std::vector<rtl::String> KeptFiles;            // files the window said it kept
};

enum TStartVerdict {
  svReady,          // every row that answered has its task
  svWritesInput,    // Row writes the file that row Reader reads
  svNameInUse,      // Row writes a name another row writes
  svNoFreeSlot,     // Row has no job slot
  svUnreadable,     // Row's source could not be opened
  svOutputRefused,  // Row's output could not be set up
};

struct TStartRowResult {
  bool Waiting = false;      // its source's disk had not answered yet
  bool Renamed = false;      // the start gave it another name:
  rtl::String Name;          //   the name,
  rtl::String Chosen;        //   the whole path,
  bool Picked = false;       //   and whether the program picked it
  rtl::String RenameLog;     //   the log line
  std::unique_ptr<engine::TFFmpeg> Task;  // its source open, its output set up
  rtl::String ErrMsg;        // the engine's words on a failure
  rtl::String WhyShort, WhyLong;  // why its source cannot be opened
  engine::TRunFailure Failure = engine::rfNone;  // why its output was refused
};

// A waiting row whose check has answered: its task, set up like any other
// row's, or why it cannot run (svUnreadable, svWritesInput with itself as
// the reader, svOutputRefused), with the same texts.
struct TLateRow {
  int Row = -1;  // its place in the request
  TStartVerdict Verdict = svReady;
  std::unique_ptr<engine::TFFmpeg> Task;
  rtl::String ErrMsg, WhyShort, WhyLong;
  engine::TRunFailure Failure = engine::rfNone;
  // A task no one took is freed beside the caller (it closes files).
  ~TLateRow();
};

// The start's waiting rows, handed over as their checks answer.
class TLateRows {
 public:
  // From now on each late row goes to ADeliver, on the thread whose check
  // answered; those that answered before go now.
  void Open(std::function<void(std::shared_ptr<TLateRow>)> ADeliver);
  // Nothing more is handed over; a check that answers later frees what it
  // made where it is.
  void Cancel();
  bool Cancelled() const;
  void Arrive(std::shared_ptr<TLateRow> ARow);

 private:
  mutable std::mutex lock_;
  bool open_ = false, cancelled_ = false;
  std::function<void(std::shared_ptr<TLateRow>)> deliver_;
  std::vector<std::shared_ptr<TLateRow>> arrived_;
};

struct TStartResult {
  std::vector<TStartRowResult> Rows;
  TStartVerdict Verdict = svReady;
  int Row = -1, Reader = -1;
  std::shared_ptr<TLateRows> Late;  // the waiting rows, as they answer
};

// Runs the checks on threads of their own and hands the result to ADone on
// one of them. The tasks are made as AEngine makes them, asked here on the
// caller's thread: the checks reach nothing of it, and it may be gone
// before they answer.
void CheckRowsForStart(engine::TCustomFFmpegVCL* AEngine, TStartRequest ARequest,
                       std::function<void(std::shared_ptr<TStartResult>)> ADone);

// Runs AJobs on threads of their own, AThreads or more: while every thread
// is asleep in a call on a file (as the kernel tells) and jobs are left,
// another thread takes them. With ALate, returns once each job has ended or
// is such a sleeping one, which ALate(j) follows on its thread when it
// ends; without, returns once each job has ended. True for each job that
// ended before the return. A job that ends later must hold what it uses.
std::vector<bool> RunDiskJobs(std::vector<std::function<void()>> AJobs, int AThreads,
                              std::function<void(std::size_t)> ALate = {});

}  // namespace app
