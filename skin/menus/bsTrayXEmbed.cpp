// The freedesktop system tray as the notification area: each icon is a small
// X window of a display connection of our own, docked into the tray's window
// with the tray protocol's dock request and XEmbed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/forms/Icon.h"
#include "platform/gdi/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/win/WinApi.h"
#include "platform/win/x11/DisplayLoss.h"
#include "skin/menus/bsTrayShell.h"

namespace skin {

namespace {

constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0, SYSTEM_TRAY_BEGIN_MESSAGE = 1, SYSTEM_TRAY_CANCEL_MESSAGE = 2;
constexpr long XEMBED_MAPPED = 1;
constexpr int kDefaultIconSize = 22;
constexpr int kDoubleClickDistance = 4;

// The pair of Wnd and ID identifies an icon, as in the lookup of NotifyLocked. Win falls back to 0
// when the X window is destroyed from outside, so code that draws or sends for an icon has to test
// it first.
struct TTrayIcon {
  HWND Wnd = nullptr;
  UINT ID = 0;
  UINT CallbackMessage = 0;
  Window Win = 0;
  Window Tray = 0;       // the tray it asked to be docked into
  bool Undocked = false;  // left on the root window by a tray that went away
  int Width = kDefaultIconSize, Height = kDefaultIconSize;
  int ImageW = 0, ImageH = 0;
  // Row by row, ImageW * ImageH entries: the pixel (x, y) is at y * ImageW + x. It is empty, with
  // both sizes 0, while the icon has no picture.
  std::vector<std::uint32_t> Argb;  // straight alpha, 0xAARRGGBB
  long BalloonId = 0;
  Time LastPress = 0;  // 0: no press to pair with
  int LastX = -100, LastY = -100;
};

// The tray host's own connection may see its icon windows vanish at any
// time (taken down with a tray that went away): errors on that connection
// are dropped instead of ending the process; errors of any other
// connection go to the handler that was there before.
std::atomic<Display*> gTrayDisplay{nullptr};
XErrorHandler gPreviousErrorHandler = nullptr;

// Xlib ignores the returned value; returning at all is what lets the process go on after an error.
int TrayErrorHandler(Display* D, XErrorEvent* E) {
  if (D == gTrayDisplay.load()) return 0;
  return gPreviousErrorHandler ? gPreviousErrorHandler(D, E) : 0;
}

// Two threads use this object: the callers of Notify and the Reader thread. Mutex guards Icons and
// the Xlib calls that go with them, so Notify and ReadEvents take it, and the private methods
// below them expect it to be held already.
class XEmbedTrayHost : public TbsTrayHost {
 public:
  explicit XEmbedTrayHost(Display* D) : Dpy(D) {
    win::SurviveDisplayLoss(Dpy, &Lost);
    gTrayDisplay = Dpy;
    XErrorHandler old = XSetErrorHandler(TrayErrorHandler);
    // When a host is made while this handler is still installed, XSetErrorHandler returns
    // TrayErrorHandler itself. Storing that would make the handler call itself without end for
    // errors of other connections.
    if (old != TrayErrorHandler) gPreviousErrorHandler = old;
    Screen = DefaultScreen(Dpy);
    Root = RootWindow(Dpy, Screen);
    // Each X screen has its own tray selection; screen 0 gives "_NET_SYSTEM_TRAY_S0". Whoever owns
    // that selection is the tray.
    const std::string Sel = "_NET_SYSTEM_TRAY_S" + std::to_string(Screen);
    SelectionAtom = XInternAtom(Dpy, Sel.c_str(), False);
    OpcodeAtom = XInternAtom(Dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    MessageDataAtom = XInternAtom(Dpy, "_NET_SYSTEM_TRAY_MESSAGE_DATA", False);
    ManagerAtom = XInternAtom(Dpy, "MANAGER", False);
    XEmbedInfoAtom = XInternAtom(Dpy, "_XEMBED_INFO", False);
    NetWmNameAtom = XInternAtom(Dpy, "_NET_WM_NAME", False);
    Utf8Atom = XInternAtom(Dpy, "UTF8_STRING", False);
    TaskbarCreated = win::RegisterWindowMessageW(u"TaskbarCreated");
    DoubleClickTime = win::GetDoubleClickTime();
    // A new tray announces itself on the root window (MANAGER).
    XSelectInput(Dpy, Root, StructureNotifyMask);
    XFlush(Dpy);
    // The thread starts last because it reads the atoms and Root set above. If the pipe can't be
    // made there is no reader: icons can still be added, but no events are handled.
    if (pipe(WakePipe) == 0) Reader = std::thread([this] { ReadEvents(); });
  }

  // The reader is stopped and joined before the pipe is closed and the windows are destroyed,
  // since it uses both. The byte written to the pipe ends its poll at once instead of at the
  // timeout.
  ~XEmbedTrayHost() override {
    if (Reader.joinable()) {
      Stop = true;
      char c = 1;
      (void)!write(WakePipe[1], &c, 1);
      Reader.join();
    }
    if (WakePipe[0] >= 0) {
      close(WakePipe[0]);
      close(WakePipe[1]);
    }
    // On a lost connection no more Xlib calls are made: the windows went with the connection, and
    // Dpy is left unclosed.
    if (win::DisplayLost()) {
      gTrayDisplay = nullptr;
      return;
    }
    {
      std::lock_guard<std::mutex> L(Mutex);
      for (auto& I : Icons)
        if (I->Win) XDestroyWindow(Dpy, I->Win);
      Icons.clear();
    }
    // XSync waits until the server has answered the destroy requests, so an error for a window
    // that is already gone arrives while gTrayDisplay still marks this connection and is dropped.
    XSync(Dpy, False);
    gTrayDisplay = nullptr;
    XCloseDisplay(Dpy);
  }

  bool Notify(DWORD Message, const NOTIFYICONDATAW& Data) override {
    bool Result;
    {
      std::lock_guard<std::mutex> L(Mutex);
      Result = NotifyLocked(Message, Data);
    }
    // Round trips may have queued events the reader's wait would not see.
    char c = 0;
    // Written after the lock is released, so the woken reader can take Mutex without waiting for
    // this call.
    if (WakePipe[1] >= 0) (void)!write(WakePipe[1], &c, 1);
    return Result;
  }

 private:
  // Needs Mutex held. Returns false for adding an icon that is already listed, for changing or
  // deleting one that isn't, and for adding while no tray runs.
  bool NotifyLocked(DWORD Message, const NOTIFYICONDATAW& Data) {
    auto It = std::find_if(Icons.begin(), Icons.end(),
                           [&](const auto& I) { return I->Wnd == Data.hWnd && I->ID == Data.uID; });
    switch (Message) {
      case NIM_ADD: {
        if (It != Icons.end()) return false;
        Window Owner = XGetSelectionOwner(Dpy, SelectionAtom);
        if (Owner == None) return false;
        auto I = std::make_unique<TTrayIcon>();
        I->Wnd = Data.hWnd;
        I->ID = Data.uID;
        // Apply fills fields and needs no window, while SetName writes window properties and so
        // has to wait until Win exists.
        Apply(*I, Data);
        XSetWindowAttributes A{};
        A.background_pixmap = None;  // the tray shows through where the icon is clear
        // StructureNotifyMask brings the resize, reparent and destroy events through which Handle
        // learns what the tray does with the window.
        A.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask | StructureNotifyMask;
        I->Win = XCreateWindow(Dpy, Root, 0, 0, unsigned(I->Width), unsigned(I->Height), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &A);
        // The XEmbed version, then the flags. The window isn't mapped here; the mapped flag asks
        // the tray to do that once it has embedded it. Xlib takes data of format 32 as an array of
        // long, even where long has 64 bits.
        long Info[2] = {0, XEMBED_MAPPED};
        XChangeProperty(Dpy, I->Win, XEmbedInfoAtom, XEmbedInfoAtom, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(Info), 2);
        XClassHint Class{const_cast<char*>("tavrel-converter"), const_cast<char*>("TavrelTrayIcon")};
        XSetClassHint(Dpy, I->Win, &Class);
        SetName(*I, Data);
        SendOpcode(Owner, I->Win, SYSTEM_TRAY_REQUEST_DOCK, long(I->Win), 0, 0);
        // Remembered so that Handle can tell an icon already offered to a newly announced tray
        // from one left over from an earlier tray.
        I->Tray = Owner;
        Icons.push_back(std::move(I));
        XFlush(Dpy);
        return true;
      }
      case NIM_MODIFY: {
        if (It == Icons.end()) return false;
        TTrayIcon& I = **It;
        if (!I.Win) return false;
        Apply(I, Data);
        SetName(I, Data);
        Paint(I);
        bool Ok = true;
        // Once the icon is found with a live window, the balloon alone can make the result false;
        // picture, tip and callback have been applied by then.
        if (Data.uFlags & NIF_INFO) Ok = Balloon(I, Data);
        XFlush(Dpy);
        return Ok;
      }
      case NIM_DELETE: {
        if (It == Icons.end()) return false;
        if ((*It)->Win) XDestroyWindow(Dpy, (*It)->Win);
        Icons.erase(It);
        XFlush(Dpy);
        return true;
      }
      default: return false;
    }
  }

  // Changes just what uFlags names. NIF_ICON with a null hIcon removes the picture, while leaving
  // the flag out keeps the present one.
  void Apply(TTrayIcon& I, const NOTIFYICONDATAW& Data) {
    if (Data.uFlags & NIF_MESSAGE) I.CallbackMessage = Data.uCallbackMessage;
    if (!(Data.uFlags & NIF_ICON)) return;
    I.Argb.clear();
    I.ImageW = I.ImageH = 0;
    if (!Data.hIcon) return;
    forms::TIcon Icon;
    // The TIcon is given a copy, so the caller's own handle isn't handed over to it.
    Icon.SetHandle(win::CopyIcon(Data.hIcon));
    gdi::TBitmap B;
    Icon.SaveToBitmap(&B);
    if (B.Empty()) return;
    I.ImageW = B.Width();
    I.ImageH = B.Height();
    I.Argb.resize(std::size_t(I.ImageW) * std::size_t(I.ImageH));
    for (int y = 0; y < I.ImageH; ++y)
      for (int x = 0; x < I.ImageW; ++x) I.Argb[std::size_t(y) * std::size_t(I.ImageW) + std::size_t(x)] = B.GetSurface()->GetPixel(x, y);
  }

  // The tip becomes the window's title, both as UTF-8 _NET_WM_NAME and as the older WM_NAME.
  // Without NIF_TIP the titles stay as they are.
  void SetName(TTrayIcon& I, const NOTIFYICONDATAW& Data) {
    if (!(Data.uFlags & NIF_TIP)) return;
    const std::string Tip = rtl::StringToUtf8(std::u16string(Data.szTip));
    XChangeProperty(Dpy, I.Win, NetWmNameAtom, Utf8Atom, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Tip.data()), int(Tip.size()));
    XStoreName(Dpy, I.Win, Tip.c_str());
  }

  // Target goes into the event's window field to say which icon is meant, while the event itself
  // is sent to Owner. With an empty event mask the server delivers it to the client that created
  // Owner, whatever events that client selected.
  void SendOpcode(Window Owner, Window Target, long Opcode, long A, long B, long C) {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = Target;
    E.xclient.message_type = OpcodeAtom;
    E.xclient.format = 32;
    E.xclient.data.l[0] = CurrentTime;
    E.xclient.data.l[1] = Opcode;
    E.xclient.data.l[2] = A;
    E.xclient.data.l[3] = B;
    E.xclient.data.l[4] = C;
    XSendEvent(Dpy, Owner, False, NoEventMask, &E);
  }

  // Balloons are the tray's balloon messages: an empty text takes back the
  // one shown; a text (title on its first line) is sent in 20-byte pieces.
  bool Balloon(TTrayIcon& I, const NOTIFYICONDATAW& Data) {
    // The owner is asked for again here because the tray may have changed since the icon was
    // docked.
    Window Owner = XGetSelectionOwner(Dpy, SelectionAtom);
    if (Owner == None) return false;
    if (I.BalloonId) SendOpcode(Owner, I.Win, SYSTEM_TRAY_CANCEL_MESSAGE, I.BalloonId, 0, 0);
    I.BalloonId = 0;
    if (!Data.szInfo[0]) return true;
    std::string Text = rtl::StringToUtf8(std::u16string(Data.szInfoTitle));
    if (!Text.empty()) Text += '\n';
    Text += rtl::StringToUtf8(std::u16string(Data.szInfo));
    // Counting up before use keeps 0 free to mean that no balloon is shown.
    I.BalloonId = ++NextBalloonId;
    // The length is given in bytes, so the tray can tell when the last piece has come.
    SendOpcode(Owner, I.Win, SYSTEM_TRAY_BEGIN_MESSAGE, long(Data.uTimeout), long(Text.size()), I.BalloonId);
    for (std::size_t At = 0; At < Text.size(); At += 20) {
      XEvent E{};
      E.xclient.type = ClientMessage;
      E.xclient.window = I.Win;
      E.xclient.message_type = MessageDataAtom;
      E.xclient.format = 8;
      // A text of 45 bytes goes out as pieces of 20, 20 and 5; the rest of the last one stays zero
      // from E{}. A piece may end inside a UTF-8 character, as the pieces are cut by bytes.
      std::memcpy(E.xclient.data.b, Text.data() + At, std::min<std::size_t>(20, Text.size() - At));
      XSendEvent(Dpy, Owner, False, NoEventMask, &E);
    }
    return true;
  }

  // Draws the icon scaled to the window, centred; clear pixels are left to
  // the tray's background.
  void Paint(TTrayIcon& I) {
    if (!I.Win || I.Width <= 0 || I.Height <= 0) return;
    const int W = I.Width, H = I.Height;
    Visual* V = DefaultVisual(Dpy, Screen);
    const int Depth = DefaultDepth(Dpy, Screen);
    // Has to come from the malloc family: XDestroyImage below frees this buffer together with the
    // image. It is freed by hand just where no image was made.
    auto* Pixels = static_cast<char*>(std::calloc(std::size_t(W) * std::size_t(H), 4));
    XImage* Img = XCreateImage(Dpy, V, unsigned(Depth), ZPixmap, 0, Pixels, unsigned(W), unsigned(H), 32, 0);
    if (!Img) {
      std::free(Pixels);
      return;
    }
    // Bitmap rows are padded to whole bytes: a width of 22 takes (22 + 7) / 8 = 3 bytes.
    const int Stride = (W + 7) / 8;
    std::vector<char> MaskBits(std::size_t(Stride) * std::size_t(H), 0);
    // The picture is drawn as a square on the shorter side. A window of 30 x 22 gives Side 22, Ox
    // 4 and Oy 0.
    const int Side = std::min(W, H);
    const int Ox = (W - Side) / 2, Oy = (H - Side) / 2;
    for (int y = 0; y < Side && I.ImageW > 0; ++y)
      for (int x = 0; x < Side; ++x) {
        // Takes the nearest source pixel, rounding down: with a 32 pixel picture and Side 22,
        // column 21 reads column 21 * 32 / 22 = 30, so the index stays inside the row.
        const std::uint32_t P = I.Argb[std::size_t(y * I.ImageH / Side) * std::size_t(I.ImageW) +
                                       std::size_t(x * I.ImageW / Side)];
        // The clip mask has one bit per pixel, so alpha is cut at half: 128 and above is drawn
        // solid, the rest is left out.
        if ((P >> 24) < 128) continue;
        XPutPixel(Img, Ox + x, Oy + y, P & 0xFFFFFF);
        // XCreateBitmapFromData expects the leftmost pixel in the lowest bit: column 10 is bit 2
        // of byte 1.
        MaskBits[std::size_t((Oy + y) * Stride + (Ox + x) / 8)] |= char(1 << ((Ox + x) % 8));
      }
    Pixmap Mask = XCreateBitmapFromData(Dpy, I.Win, MaskBits.data(), unsigned(W), unsigned(H));
    GC G = XCreateGC(Dpy, I.Win, 0, nullptr);
    XSetClipMask(Dpy, G, Mask);
    XPutImage(Dpy, I.Win, G, Img, 0, 0, 0, 0, unsigned(W), unsigned(H));
    XFreeGC(Dpy, G);
    XFreePixmap(Dpy, Mask);
    XDestroyImage(Img);
  }

  TTrayIcon* Find(Window W) {
    for (auto& I : Icons)
      if (I->Win == W) return I.get();
    return nullptr;
  }

  // The owner gets the icon's ID as wParam and the mouse message as lParam. An icon added without
  // NIF_MESSAGE has no callback message and reports nothing.
  void Post(const TTrayIcon& I, UINT Mouse) {
    if (I.CallbackMessage) win::PostMessageW(I.Wnd, I.CallbackMessage, I.ID, win::LPARAM(Mouse));
  }

  // Runs on the reader thread with Mutex held. Events for windows that belong to no listed icon
  // are ignored.
  void Handle(XEvent& E) {
    if (E.type == ClientMessage && E.xclient.window == Root && E.xclient.message_type == ManagerAtom &&
        Atom(E.xclient.data.l[1]) == SelectionAtom) {
      // A new tray: the icons of the old one are gone; their owners add them
      // again. An icon that has asked this very tray already (added since,
      // the announcement read late) stays: the tray docks it.
      const Window NewTray = Window(E.xclient.data.l[2]);
      std::vector<HWND> Owners;
      for (auto It = Icons.begin(); It != Icons.end();) {
        TTrayIcon& I = **It;
        if (NewTray != None && I.Win && I.Tray == NewTray && !I.Undocked) {
          ++It;
          continue;
        }
        if (I.Win) XDestroyWindow(Dpy, I.Win);
        // An owner with several dropped icons is told once. The entries are erased before the
        // message is posted, so adding them again isn't refused as a duplicate.
        if (std::find(Owners.begin(), Owners.end(), I.Wnd) == Owners.end()) Owners.push_back(I.Wnd);
        It = Icons.erase(It);
      }
      XFlush(Dpy);
      for (HWND W : Owners) win::PostMessageW(W, TaskbarCreated, 0, 0);
      return;
    }
    TTrayIcon* I = Find(E.xany.window);
    if (!I) return;
    switch (E.type) {
      case ButtonPress: {
        const XButtonEvent& B = E.xbutton;
        if (B.button == Button1) {
          const bool Double = I->LastPress != 0 && B.time - I->LastPress <= DoubleClickTime &&
                              std::abs(B.x_root - I->LastX) <= kDoubleClickDistance &&
                              std::abs(B.y_root - I->LastY) <= kDoubleClickDistance;
          // A double click uses up its press. With a limit of 500 ms, presses at 1000, 1200 and
          // 1400 in one place give down, double click, down.
          I->LastPress = Double ? 0 : B.time;
          I->LastX = B.x_root;
          I->LastY = B.y_root;
          Post(*I, Double ? win::WM_LBUTTONDBLCLK : win::WM_LBUTTONDOWN);
        } else if (B.button == Button2) {
          Post(*I, win::WM_MBUTTONDOWN);
        } else if (B.button == Button3) {
          Post(*I, win::WM_RBUTTONDOWN);
        }
        break;
      }
      case ButtonRelease:
        if (E.xbutton.button == Button1) Post(*I, win::WM_LBUTTONUP);
        if (E.xbutton.button == Button2) Post(*I, win::WM_MBUTTONUP);
        if (E.xbutton.button == Button3) Post(*I, win::WM_RBUTTONUP);
        break;
      case MotionNotify: Post(*I, win::WM_MOUSEMOVE); break;
      case Expose:
        // The count tells how many expose events still follow; painting at 0 draws once for the
        // whole series.
        if (E.xexpose.count == 0) Paint(*I);
        break;
      case ConfigureNotify:
        // The tray decides the size; the new one is stored first because Paint scales to it.
        I->Width = E.xconfigure.width;
        I->Height = E.xconfigure.height;
        Paint(*I);
        break;
      case DestroyNotify:
        // Taken down with a tray that went away; forget the window.
        if (E.xdestroywindow.window == I->Win) I->Win = 0;
        break;
      case ReparentNotify:
        // Left on the root window by a tray that went away: keep it out of sight.
        if (E.xreparent.parent == Root) {
          // The mark makes Handle drop this icon at the next announcement, even if the same tray
          // window makes it.
          I->Undocked = true;
          XUnmapWindow(Dpy, I->Win);
        }
        break;
      default: break;
    }
  }

  void ReadEvents() {
    pollfd Fds[2] = {{ConnectionNumber(Dpy), POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    // A lost connection has nothing more to read.
    while (!Stop && !Lost) {
      {
        std::lock_guard<std::mutex> L(Mutex);
        while (XPending(Dpy)) {
          XEvent E;
          XNextEvent(Dpy, &E);
          Handle(E);
        }
        XFlush(Dpy);
      }
      // The wait is outside the lock so that Notify can get in. The 200 ms limit bounds how long a
      // change of Stop or Lost can go unseen when nothing wakes the poll.
      if (poll(Fds, 2, 200) < 0 && errno != EINTR) break;
      if (Fds[1].revents & POLLIN) {
        char Buf[64];
        (void)!read(WakePipe[0], Buf, sizeof Buf);
      }
    }
  }

  Display* Dpy;
  int Screen = 0;
  Window Root = 0;
  Atom SelectionAtom = 0, OpcodeAtom = 0, MessageDataAtom = 0, ManagerAtom = 0, XEmbedInfoAtom = 0,
       NetWmNameAtom = 0, Utf8Atom = 0;
  UINT TaskbarCreated = 0;
  Time DoubleClickTime = 500;
  long NextBalloonId = 0;
  std::mutex Mutex;
  // Held by pointer, so an icon keeps its address when the vector grows or closes a gap.
  std::vector<std::unique_ptr<TTrayIcon>> Icons;
  int WakePipe[2] = {-1, -1};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Lost{false};
  std::thread Reader;
};

}  // namespace

std::unique_ptr<TbsTrayHost> MakeXEmbedTrayHost(const std::string& DisplayName) {
  // Must come before the display is opened, as the reader and the callers of Notify share that
  // connection.
  XInitThreads();
  // A null name makes Xlib use the DISPLAY environment variable. The host takes over the opened
  // connection and closes it in its destructor.
  Display* D = XOpenDisplay(DisplayName.empty() ? nullptr : DisplayName.c_str());
  if (!D) return nullptr;
  return std::make_unique<XEmbedTrayHost>(D);
}

}  // namespace skin
