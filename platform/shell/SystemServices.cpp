/*
 * Starts helper programs for the desktop and holds the process-wide objects for power-off and
 * sound. The OpenDocument overloads all end in the three-argument one, which, like
 * TSystemdActions::PowerOff, passes an exit callback to rtl::StartProgram, so true means only that
 * the program started. SystemActions and SoundPlayer build their object on first use and the
 * setters swap it, under one mutex.
 */
#include "platform/shell/SystemServices.h"

#include <cstdlib>
#include <mutex>

#include "platform/rtl/Process.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/WaveSound.h"

namespace shell {

namespace {

std::mutex g_mutex;
String g_openCommand;
std::unique_ptr<TSystemActions> g_actions;
std::unique_ptr<TSoundPlayer> g_player;

}  // namespace

bool OpenDocument(const String& Target) { return OpenDocument(Target, nullptr); }

bool OpenDocument(const String& Target, std::function<void(int ExitCode)> OnFailed) {
  return OpenDocument(Target, String(), std::move(OnFailed));
}

bool OpenDocument(const String& Target, const String& WorkingDir, std::function<void(int ExitCode)> OnFailed) {
  if (Target.empty()) return false;
  String program;
  {
    // The command is copied out so that the lock is not held while the process starts.
    std::lock_guard lock(g_mutex);
    program = g_openCommand.empty() ? String(u"xdg-open") : g_openCommand;
  }
  // A relative name that starts with '-' would be read as an option.
  const String arg = Target[0] == u'-' ? u"./" + Target : Target;
  std::function<void(int)> onExit;
  if (OnFailed)
    onExit = [OnFailed = std::move(OnFailed)](int code) {
      if (code != 0) OnFailed(code);
    };
  return rtl::StartProgram(program, {arg}, std::move(onExit), WorkingDir).Started;
}

void SetOpenCommandForTests(const String& Program) {
  std::lock_guard lock(g_mutex);
  g_openCommand = Program;
}

bool TSystemdActions::PowerOff(String& Error) { return PowerOff(Error, {}); }

bool TSystemdActions::PowerOff(String& Error, std::function<void(const String& Why)> OnRefused) {
  // An empty CI counts as not set.
  const char* ci = std::getenv("CI");
  if (ci && *ci) {
    Error = u"Power-off refused: running under CI";
    return false;
  }
  // The callback keeps its own copy, since it can run after this object has been replaced and
  // destroyed.
  const String program = program_;
  auto ended = [program, OnRefused](int ExitCode) {
    // With "systemctl" and exit code 1, Why reads "systemctl poweroff: exit code 1".
    if (ExitCode != 0 && OnRefused)
      OnRefused(program + u" poweroff: exit code " + rtl::IntToStr(ExitCode));
  };
  const rtl::TStartResult r = rtl::StartProgram(program_, {u"poweroff"}, ended);
  if (!r.Started) Error = r.ErrorText;
  return r.Started;
}

// The reference is good only until the next SetSystemActions, which destroys the object; the lock
// covers just the lookup.
TSystemActions& SystemActions() {
  std::lock_guard lock(g_mutex);
  if (!g_actions) g_actions = std::make_unique<TSystemdActions>();
  return *g_actions;
}

void SetSystemActions(std::unique_ptr<TSystemActions> Actions) {
  std::lock_guard lock(g_mutex);
  g_actions = std::move(Actions);
}

TSoundPlayer& SoundPlayer() {
  std::lock_guard lock(g_mutex);
  if (!g_player) g_player = std::make_unique<TSdlSoundPlayer>();
  return *g_player;
}

// A null Player leaves the slot empty, so the next SoundPlayer() builds a TSdlSoundPlayer.
void SetSoundPlayer(std::unique_ptr<TSoundPlayer> Player) {
  std::unique_ptr<TSoundPlayer> old;
  {
    std::lock_guard lock(g_mutex);
    old = std::move(g_player);
    g_player = std::move(Player);
  }
  // The old player ends its sound outside the lock.
}

void PlaySound(const String& FileName) { SoundPlayer().Play(FileName); }

}  // namespace shell
