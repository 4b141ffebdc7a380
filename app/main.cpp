// Program entry of the converter: creates the program's windows, the main
// window first, and runs the message loop until the main window closes.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/mainform/MessagePump.h"
#include "app/mainform/ProgramForms.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Process.h"
#include "platform/win/Backend.h"
#include "skin/menus/bsSkinFrameMenus.h"

namespace {

// A termination request (SIGTERM, SIGINT, SIGHUP) closes the main window the
// way its close button does: running conversions are stopped and their
// outputs finished. A second request ends the program at once. The same
// signal again within a second is the first request delivered twice, not a
// second one: a signal sent to a process group often reaches the program
// also through its parent (timeout signals the group, and make passes the
// signal on to its children). The signals are blocked in every thread and
// taken by one thread of their own, so no library that installs handlers
// later (the preview's sound and video layer turns them into its own quit
// events) can swallow them.
void WatchTerminationSignals(win::HWND mainWindow) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  std::thread([set, mainWindow] {
    using Clock = std::chrono::steady_clock;
    int first = 0;  // the signal of the request, 0 before it
    Clock::time_point firstAt;
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) return;
      const Clock::time_point now = Clock::now();
      if (first == 0) {
        first = sig;
        firstAt = now;
        win::PostMessageW(mainWindow, win::WM_CLOSE, 0, 0);
      } else if (sig != first || now - firstAt >= std::chrono::seconds(1)) {
        _exit(128 + sig);
      }
    }
  }).detach();
}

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
