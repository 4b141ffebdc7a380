// Program entry of the converter: creates the program's windows, the main
// window first, and runs the message loop until the main window closes.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/mainform/MessagePump.h"
#include "app/mainform/ProgramForms.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Process.h"
#include "platform/win/Backend.h"
#include "platform/win/x11/DisplayLoss.h"
#include "skin/menus/bsSkinFrameMenus.h"

namespace {

// A termination request (SIGTERM, SIGINT, SIGHUP), however many come and in
// whatever order (a session's end sends SIGTERM and SIGHUP together), closes
// the main window the way its close button does: running conversions are
// stopped and their outputs finished, and the process ends once its files
// are settled. Nothing here ends it sooner: a file being written out when
// the process ended would be left under its partial name, told to no one;
// SIGKILL, which the system sends when it will wait no longer, has the last
// word. The signals are blocked in every thread and taken by one thread of
// their own, so no library that installs handlers later (the preview's sound
// and video layer turns them into its own quit events) can swallow them.
void WatchTerminationSignals(win::HWND mainWindow) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  std::thread([set, mainWindow] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) return;
      // Once the window is gone, there is nothing more to close.
      win::PostMessageW(mainWindow, win::WM_CLOSE, 0, 0);
    }
  }).detach();
}

// The display's end (the X server went away under any of the process's
// connections) is a termination request too: told to the thread above as
// a hang-up, it closes the main window, which needs nothing from the server.
void HangUpOnDisplayLoss() { kill(getpid(), SIGHUP); }

void BlockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread inherits the mask.
  BlockTerminationSignals();
  // The help, the web site and folders open in programs started from a
  // process of ours made now, before any file is open: a file of the queue
  // on a disk that does not answer never holds up their start.
  rtl::StartStarter();
  std::setlocale(LC_ALL, "");
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "tavrel-converter: no display: DISPLAY is not set; the converter needs an X display to run\n");
    return 1;
  }
  // The class the desktop entry names (StartupWMClass), whatever the
  // executable is called.
  win::SetWindowClass("tavrel-converter");
  win::SetDisplayLostHandler(HangUpOnDisplayLoss);
  if (!win::InitWindowSystem(win::BackendKind::X11)) {
    std::fprintf(stderr, "tavrel-converter: cannot open the X display \"%s\"\n", display);
    return 1;
  }
  forms::InitForms();
  // Waits for conversions and for the player keep serving the windows.
  app::InstallMessagePump();
  // Every window's system menu and popup menus open through the frame menus.
  skin::InstallSkinFrameMenus();
  forms::Application->Initialize();
  forms::Application->SetTitle(app::TForm1::kCaption);
  forms::Application->SetHelpFile(u"help.chm");
  app::CreateProgramForms();
  WatchTerminationSignals(app::Form1->Handle());
  forms::Application->Run();
  app::UninstallMessagePump();
  // The windows are gone; freeing them ends the runs they stopped, each as
  // its disk lets it, and the process ends only after those runs and the
  // tasks freed beside them have settled their files.
  forms::DoneForms();
  engine::TCustomFFmpegVCL::AwaitTasksFreed();
  app::EndProgramServices();
  win::ShutdownWindowSystem();
  app::AwaitSettingsWritten();
  return 0;
}
