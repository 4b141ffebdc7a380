// The open- and save-picture dialogs: the preview of a selected picture at
// its natural size, no picture and no message for a file that does not
// decode, the remembered stretch state and column width, and the save
// dialog's extension. Pictures are made with ffmpeg at test time.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/rtl/FileSys.h"
#include "skin/dialogs/bsPictureDialogs.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "tests/platform/gdi/PictureFixtures.h"
#include "tests/skin/dialogs/DialogsTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Looks.h"

namespace dlgtest {
namespace {

using forms::TCustomForm;
namespace fs = std::filesystem;

class PictureDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    dir = fs::temp_directory_path() / ("tvl_pic_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    for (const char* ext : {"png", "jpg", "bmp", "gif"}) {
      const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " +
                              (dir / (std::string("pic.") + ext)).string();
      haveFfmpeg = haveFfmpeg && testsupport::RunCommand(cmd.c_str()) == 0;
    }
    std::ofstream(dir / "bad.jpg") << "not a picture";
  }
  void TearDown() override {
    fs::remove_all(dir);
    DialogsTest::TearDown();
  }
  String Dir(const std::string& sub = "") { return rtl::Utf8ToString((sub.empty() ? dir : dir / sub).string()); }
  void Select(TbsOpenDlgForm* F, const String& name) {
    for (int i = 0; i < F->FileListView->FolderCount(); ++i) {
      F->FileListView->Items()->Items(i)->SetSelected(F->FileListView->FolderAt(i)->DisplayName() == name);
    }
    F->FLVChange(nullptr);
  }

  fs::path dir;
  bool haveFfmpeg = true;
};

TEST_F(PictureDialogsTest, PreviewShowsDecodablePicturesAndNothingElse) {
  if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg is not available";
  TbsSkinOpenPictureDialog d(nullptr);
  d.InitialDir = Dir();
  d.Filter = u"Pictures|*.png;*.jpg;*.bmp;*.gif|All|*.*";
  std::vector<std::string> seen, shown;
  forms::Application->OnException = [&](rtl::TObject*, const std::exception& e) {
    const auto* re = dynamic_cast<const rtl::Exception*>(&e);
    shown.push_back(re ? rtl::StringToUtf8(re->Message()) : e.what());
  };
  TSize client{};
  int column = 0;
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    client = {f->ClientWidth(), f->ClientHeight()};
    column = F->ImagePanel->Width();
    for (const char16_t* n : {u"pic.png", u"pic.jpg", u"pic.bmp", u"pic.gif", u"bad.jpg", u"sub"}) {
      Select(F, n);
      seen.push_back(rtl::StringToUtf8(n) + " " + std::to_string(F->Image->Width()) + "x" +
                     std::to_string(F->Image->Height()) + " '" + rtl::StringToUtf8(F->FileNameEdit->Text()) + "'");
    }
    // The damaged file's error reached the error display; the dialog is still open.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(f->Visible());
    F->StretchButton->SetDown(true);
    F->StretchButtonClick(F->StretchButton);
    F->ImagePanel->SetWidth(230);
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(client.cx, 550);
  EXPECT_EQ(client.cy, 290);
  EXPECT_EQ(column, 190);
  EXPECT_EQ(seen, (std::vector<std::string>{"pic.png 64x48 'pic.png'", "pic.jpg 64x48 'pic.jpg'",
                                            "pic.bmp 64x48 'pic.bmp'", "pic.gif 64x48 'pic.gif'",
                                            "bad.jpg 64x48 'bad.jpg'", "sub 0x0 ''"}))
      << "the preview keeps the picture it had";
  forms::Application->OnException = nullptr;
  EXPECT_TRUE(d.DialogStretch());
  EXPECT_EQ(d.ImagePanelWidth(), 230);

  // The next run opens stretched, with the column as left, showing FileName.
  bool down = false, stretched = false;
  d.FileName = Dir("pic.png");
  WhenShown([&](TCustomForm*) {
    auto* F = d.DlgForm();
    down = F->StretchButton->Down();
    stretched = F->Image->Stretch() && F->Image->Width() == F->ScrollBox->ClientWidth();
    column = F->ImagePanel->Width();
    EXPECT_EQ(F->Image->Picture()->Width(), 64);
    QueueKey(VK_RETURN);
  });
  EXPECT_TRUE(d.Execute());
  EXPECT_TRUE(down);
  EXPECT_TRUE(stretched);
  EXPECT_EQ(column, 230);
  EXPECT_EQ(d.FileName, Dir("pic.png"));
}

TEST_F(PictureDialogsTest, SaveDialogAddsTheFileTypesExtension) {
  TbsSkinSavePictureDialog d(nullptr);
  EXPECT_EQ(d.Title, u"Save file");
  d.InitialDir = Dir();
  d.Filter = u"BMP|*.bmp|JPEG|*.jpg|All|*.*";
  const struct {
    int filterIndex;
    const char16_t* typed;
    const char* expected;
  } cases[] = {{1, u"snap", "snap.bmp"}, {2, u"snap", "snap.jpg"}, {3, u"snap", "snap"}, {1, u"new.png", "new.png"}};
  for (const auto& c : cases) {
    d.FilterIndex = c.filterIndex;
    WhenShown([&](TCustomForm*) {
      EXPECT_EQ(d.DlgForm()->OpenButton->Caption(), u"&Save");
      d.DlgForm()->FileNameEdit->SetText(c.typed);
      QueueKey(VK_RETURN);
    });
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Dir(c.expected)) << c.expected;
  }
}

// One small picture of each format the default filter offers, and TIFF:
// the preview shows it at its size with its colours; the pictures go to the
// gallery folder to be looked at.
TEST_F(PictureDialogsTest, PreviewShowsIcoTiffWmfAndEmf) {
  using namespace gdi::fixtures;
  auto write = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  gdi::Surface tiff(30, 20, 32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) tiff.Row32(y)[x] = x < 15 ? 0xFFFF0000u : 0xFF0000FFu;
  write("pic.tif", gdi::EncodeTiff(tiff, false));
  write("pic.ico", Ico({{DibEntry(24, 0xFFFF0000, 0xFF0000FF, false), {4, 2}},
                        {DibEntry(32, 0xFFFF0000, 0xFF0000FF, true), {4, 2}}}));
  TWmf wmf;
  wmf.rec(0x02FC, {0, 0x00FF, 0x0000, 0});  // red brush
  wmf.rec(0x012D, {0});
  wmf.rec(0x041B, {40, 40, 0, 0});
  write("pic.wmf", wmf.Build(true, 40, 30));
  TEmf emf;
  emf.rec(39, {1, 0, 0xFF0000, 0});  // blue brush
  emf.rec(37, {1});
  emf.rec(43, {0, 0, 40, 40});
  write("pic.emf", emf.Build());
  write("broken.emf", {1, 0, 0, 0});

  TbsSkinOpenPictureDialog d(nullptr);
  d.InitialDir = Dir();
  EXPECT_NE(d.Filter.find(u"|*.bmp;*.ico;*.emf;*.wmf|"), String::npos) << "the default filter offers them";
  d.Filter += u"|TIFF|*.tif";
  std::vector<String> errors;
  forms::Application->OnException = [&](rtl::TObject*, const std::exception& e) {
    const auto* re = dynamic_cast<const rtl::Exception*>(&e);
    errors.push_back(re ? re->Message() : String());
  };
  struct Want {
    const char16_t* name;
    int w, h;
    std::uint32_t centre;
  } wants[] = {{u"pic.ico", 4, 2, 0xFF0000}, {u"pic.tif", 30, 20, 0xFF0000}, {u"pic.wmf", 40, 30, 0xFF0000},
               {u"pic.emf", 151, 151, 0x0000FF}};
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    F->FilterComboBox->SetItemIndex(0);
    F->FileListView->SetMask(u"*.*");
    for (const Want& w : wants) {
      Select(F, w.name);
      EXPECT_EQ(F->Image->Width(), w.w) << rtl::StringToUtf8(w.name);
      EXPECT_EQ(F->Image->Height(), w.h) << rtl::StringToUtf8(w.name);
      gdi::TBitmap b(w.w, w.h);
      b.Canvas()->Brush()->SetColor(0xFFFFFF);
      b.Canvas()->FillRect({0, 0, w.w, w.h});
      b.Canvas()->StretchDraw({0, 0, w.w, w.h}, F->Image->Picture()->Graphic());
      EXPECT_EQ(b.GetSurface()->GetPixel(1, 1) & 0xFFFFFF, w.centre) << rtl::StringToUtf8(w.name);
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_preview_" + rtl::StringToUtf8(w.name))));
    }
    Select(F, u"broken.emf");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(rtl::StringToUtf8(errors[0]).find("metafile"), std::string::npos) << rtl::StringToUtf8(errors[0]);
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  forms::Application->OnException = nullptr;

  // A FileName that cannot be read: the error leaves Execute after the form is gone.
  int closes = 0;
  d.OnClose = [&](rtl::TObject*) { ++closes; };
  d.FileName = Dir("broken.emf");
  EXPECT_THROW(d.Execute(), rtl::EInvalidGraphic);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(d.DlgForm(), nullptr);
}

// A large picture is read for what the column shows: at natural size the
// part in view (scrolled to its bottom-right corner, the part there), and
// stretched the column's size, filling the column from its top left; a picture that needs more memory than a
// preview has is refused with a message saying so.
TEST_F(PictureDialogsTest, LargePicturesAreReadForTheirPartInView) {
  if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg is not available";
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=2400x1600 -frames:v 1 " +
                          (dir / "large.png").string();
  ASSERT_EQ(testsupport::RunCommand(cmd.c_str()), 0);
  {
    const gdi::fixtures::Bytes huge = gdi::fixtures::FlatProgressiveJpeg(8192, 8192, 3, 0, 0, true);
    std::ofstream(dir / "huge.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
  }
  TbsSkinOpenPictureDialog d(nullptr);
  d.InitialDir = Dir();
  d.Filter = u"Pictures|*.png;*.jpg";
  std::vector<std::string> errors;
  forms::Application->OnException = [&](rtl::TObject*, const std::exception& e) {
    const auto* re = dynamic_cast<const rtl::Exception*>(&e);
    errors.push_back(re ? rtl::StringToUtf8(re->Message()) : e.what());
  };
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    Select(F, u"large.png");
    Pump();
    auto* preview = dynamic_cast<gdi::TPreviewImage*>(F->Image->Picture()->Graphic());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(F->Image->Width(), 2400);
    EXPECT_EQ(F->Image->Height(), 1600);
    // Read as the column was before its scroll bars came (19 pixels more),
    // with a band of a view across and two views down, 256 pixels at least.
    const int viewW = F->ScrollBox->ClientWidth(), viewH = F->ScrollBox->ClientHeight();
    const int bandX = std::max(256, viewW + 19), bandY = std::max(256, 2 * (viewH + 19));
    EXPECT_LE(preview->ReadPixels()->Width(), viewW + 19 + bandX);
    EXPECT_LE(preview->ReadPixels()->Height(), viewH + 19 + bandY);
    EXPECT_LT(preview->ReadPixels()->Width(), 2400);
    EXPECT_LT(preview->ReadPixels()->Height(), 1600);
    F->SBHScrollBar->SetPosition(F->SBHScrollBar->Max());
    F->SBVScrollBar->SetPosition(F->SBVScrollBar->Max());
    Pump();
    EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_large_scrolled")));
    const rtl::TRect part = preview->ReadPart();
    EXPECT_EQ(part.Right, 2400);
    EXPECT_EQ(part.Bottom, 1600);
    EXPECT_LE(part.Width(), viewW + 19 + 2 * bandX);
    EXPECT_LE(part.Height(), viewH + 19 + 2 * bandY);
    EXPECT_LT(part.Height(), 1600);
    F->StretchButton->SetDown(true);
    F->StretchButtonClick(F->StretchButton);
    Pump();
    EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_large_stretched")));
    EXPECT_EQ(preview->ReadPixels()->Width(), F->ScrollBox->ClientWidth());
    EXPECT_EQ(preview->ReadPixels()->Height(), F->ScrollBox->ClientHeight());
    Select(F, u"huge.jpg");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Picture too large to preview", 0), 0u) << errors[0];
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  forms::Application->OnException = nullptr;
}

// A progressive JPEG and an interlaced PNG, decoded whole for any part, are
// decoded once when selected at natural size: the load's read serves the
// first paints of the preview.
TEST_F(PictureDialogsTest, FilesDecodedWholeAreDecodedOnceWhenSelected) {
  {
    const gdi::fixtures::Bytes jpeg = gdi::fixtures::FlatProgressiveJpeg(3000, 2000, 3, 0, 0, false),
                               png = gdi::fixtures::ZeroPng(3000, 2000, 2, true);
    std::ofstream(dir / "progressive.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    std::ofstream(dir / "interlaced.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  TbsSkinOpenPictureDialog d(nullptr);
  d.InitialDir = Dir();
  d.Filter = u"Pictures|*.png;*.jpg";
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    for (const char16_t* name : {u"progressive.jpg", u"interlaced.png"}) {
      SCOPED_TRACE(rtl::StringToUtf8(name));
      const std::uint64_t before = gdi::WorkCounters().wholeDecodes;
      Select(F, name);
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_decoded_once")));
      EXPECT_EQ(F->Image->Width(), 3000);
      EXPECT_EQ(gdi::WorkCounters().wholeDecodes - before, 1u);
    }
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
}

// A 38-megapixel progressive photo saved at high quality (4:4:4, some 12 MB,
// as cjpeg writes it): its coefficients leave millions of pixels' worth of
// a preview's memory beside the file, and the dialog shows it at natural
// size (scrolled to its bottom-right corner) and stretched, never saying it
// is too large.
TEST_F(PictureDialogsTest, AHighQualityProgressivePhotoIsShownInBothViews) {
  const std::string photo = (dir / "photo.jpg").string(), ppm = (dir / "photo.ppm").string();
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=6200x6200,noise=alls=12:allf=u "
                           "-frames:v 1 -pix_fmt rgb24 " + ppm + " && cjpeg -progressive -sample 1x1 -quality 92 " +
                           ppm + " > " + photo + " && rm " + ppm;
  ASSERT_EQ(testsupport::RunCommand(make.c_str()), 0) << make;
  TbsSkinOpenPictureDialog d(nullptr);
  d.InitialDir = Dir();
  d.Filter = u"Pictures|*.jpg";
  std::vector<std::string> errors;
  forms::Application->OnException = [&](rtl::TObject*, const std::exception& e) {
    const auto* re = dynamic_cast<const rtl::Exception*>(&e);
    errors.push_back(re ? rtl::StringToUtf8(re->Message()) : e.what());
  };
  // The photo, not a message on white: the noise of its grain gives many colours.
  const auto colours = [](forms::TControl* c) {
    const testsupport::TShot s = testsupport::Shot(c);
    std::set<std::uint32_t> seen(s.Px.begin(), s.Px.end());
    return seen.size();
  };
  WhenShown([&](TCustomForm* f) {
    auto* F = d.DlgForm();
    Select(F, u"photo.jpg");
    Pump();
    auto* preview = dynamic_cast<gdi::TPreviewImage*>(F->Image->Picture()->Graphic());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(F->Image->Width(), 6200);
    EXPECT_EQ(F->Image->Height(), 6200);
    EXPECT_GT(colours(F->ScrollBox), 100u);
    EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_photo_natural")));
    F->SBHScrollBar->SetPosition(F->SBHScrollBar->Max());
    F->SBVScrollBar->SetPosition(F->SBVScrollBar->Max());
    Pump();
    EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
    EXPECT_GT(colours(F->ScrollBox), 100u);
    EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_photo_scrolled")));
    F->StretchButton->SetDown(true);
    F->StretchButtonClick(F->StretchButton);
    Pump();
    EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
    EXPECT_EQ(preview->ReadPixels()->Width(), F->ScrollBox->ClientWidth());
    EXPECT_GT(colours(F->ScrollBox), 100u);
    EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_photo_stretched")));
    QueueKey(VK_ESCAPE);
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(errors.empty()) << errors.front();
  forms::Application->OnException = nullptr;
}

// A chosen file on a disk that does not answer: the preview says it reads,
// the dialog goes on answering, and what comes when the disk answers is
// shown only for the file still chosen (a file left, even one that cannot
// be read, shows nothing and reports nothing). Esc while it waits closes
// the dialog; the late answer then touches nothing.
TEST_F(PictureDialogsTest, PreviewOnADiskThatDoesNotAnswerShowsTheFileStillChosen) {
  if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg is not available";
  const fs::path card = dir / "card";
  fs::create_directories(card / "folder");
  for (const char* n : {"pic.png", "pic.gif", "bad.jpg"}) fs::copy_file(dir / n, card / n);
  ASSERT_EQ(testsupport::RunCommand(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x24 -frames:v 1 " +
                                     (card / "small.png").string())
                                        .c_str()),
            0);
  std::vector<std::string> errors;
  forms::Application->OnException = [&](rtl::TObject*, const std::exception& e) { errors.push_back(e.what()); };
  const struct {
    const char* what;
    std::vector<const char16_t*> chosen;  // in order; the last one is kept
    std::string shown;                    // the preview once the disk answered
  } cases[] = {
      {"a picture", {u"small.png"}, "32x24"},
      {"a picture, then another", {u"pic.png", u"small.png"}, "32x24"},
      {"a damaged file left for a picture", {u"bad.jpg", u"small.png"}, "32x24"},
      {"a picture left for a folder", {u"pic.png", u"folder"}, "0x0"},
      {"a picture left for a damaged file", {u"pic.gif", u"bad.jpg"}, "0x0 error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    BusyDisk disk(card);
    TbsSkinOpenPictureDialog d(nullptr);
    d.InitialDir = rtl::Utf8ToString(card.string());
    d.Filter = u"All|*.*";
    std::string shown;
    bool waited = false;
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      disk.Hang();
      for (const char16_t* n : c.chosen) Select(F, n);
      const bool folder = F->FileNameEdit->Text().empty();
      waited = F->PreviewReading() == !folder && F->ReadingLabel->Visible() == !folder &&
               F->ReadingLabel->Caption() == u"正在读取…" && F->Image->Visible() == folder;
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(disk.AnswerAndDrain());
      EXPECT_FALSE(F->PreviewReading());
      shown = std::to_string(F->Image->Width()) + "x" + std::to_string(F->Image->Height()) +
              (errors.empty() ? "" : " error");
      EXPECT_TRUE(F->Image->Visible() && !F->ReadingLabel->Visible());
      EXPECT_TRUE(f->Visible());
      QueueKey(VK_ESCAPE);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_TRUE(waited);
    EXPECT_EQ(shown, c.shown);
  }
  // Esc while the preview waits: the dialog closes at once.
  {
    BusyDisk disk(card);
    TbsSkinOpenPictureDialog d(nullptr);
    d.InitialDir = rtl::Utf8ToString(card.string());
    d.Filter = u"All|*.*";
    WhenShown([&](TCustomForm*) {
      disk.Hang();
      Select(d.DlgForm(), u"pic.png");
      EXPECT_TRUE(d.DlgForm()->PreviewReading());
      QueueKey(VK_ESCAPE);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_TRUE(disk.AnswerAndDrain());
  }
  forms::Application->OnException = nullptr;
}

// The FileName the dialog opens with: read before the dialog shows when its
// disk answers (a file that is not there shows nothing; one that cannot be
// read leaves Execute with its error and shows no dialog); on a disk that
// does not answer, the dialog shows at once saying it reads, and the
// answer does then what it does at once: the picture, nothing, or the
// dialog ended with the error leaving Execute, unless the user chose
// another file meanwhile.
TEST_F(PictureDialogsTest, TheOpeningFileIsReadAsBeforeWhenItsDiskAnswersLate) {
  if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg is not available";
  const fs::path card = dir / "card";
  fs::create_directories(card);
  for (const char* n : {"pic.png", "bad.jpg"}) fs::copy_file(dir / n, card / n);
  std::ofstream(card / "notes.txt") << "text";
  enum TEnd { Picture, Nothing, Raises };
  const struct {
    const char* what;
    const char* file;
    bool late;             // its disk answers only once the dialog shows
    const char16_t* then;  // chosen in the list (of the local folder) before the disk answers
    TEnd end;
  } cases[] = {
      {"a picture", "pic.png", false, nullptr, Picture},
      {"a file that is not there", "gone.png", false, nullptr, Nothing},
      {"a damaged picture", "bad.jpg", false, nullptr, Raises},
      {"a file that is no picture", "notes.txt", false, nullptr, Raises},
      {"a picture, late", "pic.png", true, nullptr, Picture},
      {"a file that is not there, late", "gone.png", true, nullptr, Nothing},
      {"a damaged picture, late", "bad.jpg", true, nullptr, Raises},
      {"a damaged picture, late, left for a local picture", "bad.jpg", true, u"pic.png", Picture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BusyDisk disk(card);
    if (c.late) disk.Hang();
    TbsSkinOpenPictureDialog d(nullptr);
    d.InitialDir = Dir();
    d.Filter = u"All|*.*";
    d.FileName = rtl::Utf8ToString((card / c.file).string());
    int closes = 0;
    d.OnClose = [&](rtl::TObject*) { ++closes; };
    bool shownBeforeAnswer = false, readingAtShow = false;
    std::string atShow, afterAnswer;
    auto size = [&] {
      auto* F = d.DlgForm();
      return std::to_string(F->Image->Width()) + "x" + std::to_string(F->Image->Height());
    };
    WhenShown([&](TCustomForm* f) {
      auto* F = d.DlgForm();
      shownBeforeAnswer = c.late;
      readingAtShow = F->PreviewReading() && F->ReadingLabel->Visible();
        atShow = size();
      if (c.then) Select(F, c.then);
      EXPECT_TRUE(disk.AnswerAndDrain());
      afterAnswer = size();
      if (F->ModalResult() == 0) QueueKey(VK_ESCAPE);  // not ended by the late error
    });
    bool raised = false;
    try {
      d.Execute();
    } catch (const rtl::EInvalidGraphic&) {
      raised = true;
    }
    scripts.clear();  // a dialog that never showed leaves its script
    EXPECT_EQ(raised, c.end == Raises);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(d.DlgForm(), nullptr);
    if (!c.late) {
      EXPECT_EQ(atShow.empty(), c.end == Raises) << "a file that cannot be read shows no dialog";
      if (c.end == Picture) {
        EXPECT_EQ(atShow, "64x48");
      }
      if (c.end == Nothing) {
        EXPECT_EQ(atShow, "0x0");
      }
    } else {
      EXPECT_TRUE(shownBeforeAnswer && readingAtShow) << "the dialog waited for the disk";
      if (c.end == Picture) {
        EXPECT_EQ(afterAnswer, "64x48");
      }
      if (c.end == Nothing) {
        EXPECT_EQ(afterAnswer, "0x0");
      }
    }
  }
}

TEST_F(PictureDialogsTest, Gallery) {
  if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg is not available";
  const struct {
    std::u16string skin;
    std::string name;
  } looks[] = {{u"", "plain"}, {u"金属光泽", "metal"}, {u"OFFICE2007蓝色", "office2007blue"}, {u"Mac风格", "mac"}};
  for (const auto& l : looks) {
    TbsSkinData* s = l.skin.empty() ? nullptr : StoredSkin(l.skin);
    TbsSkinSavePictureDialog d(nullptr);
    d.SetSkinData(s);
    d.SetCtrlSkinData(s);
    d.InitialDir = Dir();
    d.Filter = u"PNG|*.png|All|*.*";
    WhenShown([&](TCustomForm* f) {
      Select(d.DlgForm(), u"pic.png");
      Pump();
      EXPECT_TRUE(forms::RenderToPng(f, PicturePath("picturedialog_" + l.name)));
      CheckDialogLooks(f, "picturedialog", l.skin.empty());
      QueueKey(VK_ESCAPE);
    });
    d.Execute();
  }
}

}  // namespace
}  // namespace dlgtest
