// Where a centred form opens (headless): centred on the window it belongs
// to, and wholly inside the work area however close to the screen's edges
// that window stands.
#include "tests/platform/forms/FormsTestUtil.h"

namespace formstest {

using namespace forms;
using namespace win;

class FormPlacementTest : public FormsTest {};

// A 1280 x 1024 screen whose work area leaves out a panel of 30 at the top
// and one of 50 at the left; the main form is 400 x 300, the dialog 200 x 100
// unless a case makes it larger.
TEST_F(FormPlacementTest, CentredFormsOpenWhollyInsideTheWorkArea) {
  headless::SetScreen(rtl::Rect(0, 0, 1280, 1024), rtl::Rect(50, 30, 1280, 1024));
  auto* main = Application->CreateForm<TForm>();
  main->Show();
  auto* owner = new TForm(Application);
  owner->Show();
  const struct {
    const char* name;
    TPosition pos;
    rtl::TPoint at;    // the top left of the window it is centred on
    rtl::TSize size;   // the dialog's
    rtl::TPoint expected;
  } cases[] = {
      {"in the middle, as before", poMainFormCenter, {400, 300}, {200, 100}, {500, 400}},
      {"owner in the middle", poOwnerFormCenter, {400, 300}, {200, 100}, {500, 400}},
      {"near the bottom right corner", poMainFormCenter, {1100, 950}, {200, 100}, {1280 - 200, 1024 - 100}},
      {"owner near the bottom", poOwnerFormCenter, {300, 980}, {200, 100}, {400, 1024 - 100}},
      {"beyond the right edge", poMainFormCenter, {1200, 300}, {200, 100}, {1280 - 200, 400}},
      {"beyond the left edge, under the panel", poMainFormCenter, {-300, 300}, {200, 100}, {50, 400}},
      {"above the top, over the top panel", poMainFormCenter, {400, -200}, {200, 100}, {500, 30}},
      {"larger than the work area: its top left shown", poMainFormCenter, {1100, 950}, {1400, 1100}, {50, 30}},
      {"on the screen's middle", poScreenCenter, {1100, 950}, {200, 100}, {50 + (1230 - 200) / 2, 30 + (994 - 100) / 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main->SetBounds(c.at.X, c.at.Y, 400, 300);
    owner->SetBounds(c.at.X, c.at.Y, 400, 300);
    Pump();
    auto* f = new TForm(owner);
    f->SetBounds(7, 9, c.size.cx, c.size.cy);
    f->SetPosition(c.pos);
    f->Show();
    Pump();
    EXPECT_EQ(f->Left(), c.expected.X);
    EXPECT_EQ(f->Top(), c.expected.Y);
    f->Free();
  }
}

}  // namespace formstest
