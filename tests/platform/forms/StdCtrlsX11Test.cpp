// The edit's clipboard on X11, against a private Xvfb: copied text is offered
// on the CLIPBOARD selection to another client, and text another client owns
// is pasted into the edit. Skips when Xvfb is not installed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/Backend.h"

// Xlib last: its macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "tests/support/Wait.h"
#include "tests/support/Xvfb.h"

namespace {

using namespace forms;

using testsupport::Xvfb;

// Another client owning CLIPBOARD with a UTF-8 text, answering requests on its own thread.
class ClipboardOwner {
 public:
  // Takes the selection in the constructor, so a built object is ready to answer requests.
  ClipboardOwner(const std::string& display, const std::string& text) : text_(text) {
    d_ = XOpenDisplay(display.c_str());
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    clip_ = XInternAtom(d_, "CLIPBOARD", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
    XSetSelectionOwner(d_, clip_, w_, CurrentTime);
    // XSync waits until the server has handled the ownership change, so a client on another
    // connection that asks afterwards already finds this owner.
    XSync(d_, False);
    // The thread starts last because Serve reads the window, the atoms and the text, which must
    // all be set by then.
    thread_ = std::thread([this] { Serve(); });
  }
  // The join comes before the window and the connection go away, because Serve uses the connection
  // until its loop ends.
  ~ClipboardOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }
  bool Owns() { return XGetSelectionOwner(d_, clip_) == w_; }

 private:
  void Serve() {
    // Polls instead of blocking in XNextEvent, which would keep the thread from seeing stop_ while
    // no event arrives.
    while (!stop_) {
      while (XPending(d_)) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type != SelectionRequest) continue;
        XSelectionRequestEvent& r = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // Older clients may leave the property empty; by the selection convention the target's
        // name then serves as the property.
        reply.xselection.property = r.property ? r.property : r.target;
        if (r.target == utf8_) {
          // Format 8 makes the length a count of bytes, so no terminator is sent.
          XChangeProperty(d_, r.requestor, reply.xselection.property, utf8_, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
        } else if (r.target == targets_) {
          Atom t[] = {utf8_};
          // Format 32 data is passed to Xlib as an array of longs, which is what Atom is, and the
          // count is in elements, here 1.
          XChangeProperty(d_, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(t), 1);
        } else {
          // An empty property in the reply tells the requestor that the conversion was refused, so
          // it need not wait for a timeout.
          reply.xselection.property = 0;
        }
        // Sent after the property is written, because the requestor reads the property as soon as
        // this event arrives.
        XSendEvent(d_, r.requestor, False, 0, &reply);
        XFlush(d_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ::Display* d_;
  ::Window w_;
  Atom clip_, utf8_, targets_;
  std::string text_;
  // Atomic because the destructor sets it on the test's thread while Serve reads it on its own.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the CLIPBOARD owner gives another client as UTF-8.
std::string ReadClipboard(const std::string& display) {
  ::Display* d = XOpenDisplay(display.c_str());
  ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Names the property on this function's own window where the owner is asked to leave the text.
  Atom into = XInternAtom(d, "TVL_PASTE", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), into, w, CurrentTime);
  XFlush(d);
  // Stays in place after a timeout, a refusal or a failed read, so the caller's comparison fails
  // with a recognisable value.
  std::string text = "<none>";
  auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
  // The owner is this process's GUI thread: keep its loop running while we wait.
  while (std::chrono::steady_clock::now() < until) {
    Application->ProcessMessages();
    XEvent ev;
    // Checks without blocking, so that ProcessMessages runs again on the next turn.
    if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
      if (ev.xselection.property == into) {
        Atom type;
        int format;
        unsigned long items, rest;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so 1024 reads at most 4096 bytes. True deletes the
        // property once it has been read to its end.
        if (XGetWindowProperty(d, w, into, 0, 1024, True, AnyPropertyType, &type, &format, &items, &rest, &data) ==
                Success &&
            data) {
          text.assign(reinterpret_cast<char*>(data), items);
          XFree(data);
        }
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

TEST(StdCtrlsX11, EditClipboardRoundTripThroughTheClipboardSelection) {
  Xvfb x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb is not available";
  // Set before InitWindowSystem, which is given no display name; the final 1 replaces a DISPLAY
  // that is already set.
  setenv("DISPLAY", x.Display().c_str(), 1);
  ASSERT_TRUE(win::InitWindowSystem(win::BackendKind::X11));
  InitForms();
  {
    auto* f = new TForm(Application);
    f->SetBounds(20, 20, 300, 120);
    f->AfterConstruction();
    auto* a = new TEdit(f);
    a->SetParent(f);
    a->SetBounds(10, 10, 200, 21);
    auto* b = new TEdit(f);
    b->SetParent(f);
    b->SetBounds(10, 40, 200, 21);
    f->Show();
    Application->ProcessMessages();

    // Mixed Chinese and ASCII text, so the UTF-16 to UTF-8 conversion is tested along with the
    // transfer.
    a->SetText(u"转换后的 files.mp4");
    a->SelectAll();
    a->CopyToClipboard();
    EXPECT_EQ(ReadClipboard(x.Display()), "转换后的 files.mp4");

    {
      // Takes CLIPBOARD over from the edit. The paste result is checked with no message pumping in
      // between, so the request has to be answered while this thread is inside PasteFromClipboard;
      // the owner's own thread makes that possible.
      ClipboardOwner other(x.Display(), "来自别的程序 text");
      ASSERT_TRUE(other.Owns());
      b->PasteFromClipboard();
      EXPECT_EQ(b->Text(), u"来自别的程序 text");
    }
  }
  DoneForms();
  win::ShutdownWindowSystem();
}

}  // namespace
