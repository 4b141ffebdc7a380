// What a start checks on disk before anything runs, done beside the window:
// the names each row is to write (taken names renumbered, a name a row reads
// or another row writes refused), each row's source opened and its output
// set up as an engine task. Every look at a disk runs on threads of its
// own; a row whose disk does not answer (its thread stays inside one call
// on a file) is given up and said to be so, and the other rows go on.
//
// The checks see the queue as it stood when the start was asked: a row is
// told by its place then. Each check costs the same per row at any length
// of the queue: names are looked up in sets, never compared row by row.
#pragma once

#include <functional>
#include <memory>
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
  bool Stuck = false;        // its source's disk did not answer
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

struct TStartResult {
  std::vector<TStartRowResult> Rows;
  TStartVerdict Verdict = svReady;
  int Row = -1, Reader = -1;
};

// Runs the checks on threads of their own and hands the result to ADone on
// one of them. AEngine makes the tasks; it must outlive the call of ADone.
void CheckRowsForStart(engine::TCustomFFmpegVCL* AEngine, TStartRequest ARequest,
                       std::function<void(std::shared_ptr<TStartResult>)> ADone);

// Runs AJobs on up to AThreads threads of their own and returns when each
// job has ended or been given up: a job whose thread has stayed inside one
// call on a file (the same call, not woken once) for longer than a healthy
// disk keeps a call waiting is given up, and another thread takes the jobs
// still waiting. True for each job that ended. A job given up may end at
// any later time: it must hold what it uses.
std::vector<bool> RunDiskJobs(std::vector<std::function<void()>> AJobs, int AThreads);

}  // namespace app
