// The layer and event tags over the engine's real stage and the software renderer: what each tag
// does to the tree, the pixels it leaves, its records, and the errors that change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../graphics/memory_file.h"
#include "display/animation_layer.h"
#include "display/kavelin_layer.h"
#include "engine/engine_stage.h"
#include "engine/layer_pixels.h"
#include "engine_fakes.h"
#include "graphics/png_image.h"
#include "graphics/software_renderer.h"
#include "graphics/surface_manager.h"

namespace kavelin::test {
namespace {

// The same size is used for the renderer, the stage and the "big" image. A full-screen colour
// layer therefore covers every pixel that Pixel() reads.
constexpr int kWidth = 64, kHeight = 48;
// The engine logs these exact texts. Errors() compares whole strings, so any change of wording in
// the engine has to be copied here.
constexpr char kNotFound[] = "指定されたレイヤーが見つかりません。";
constexpr char kFileError[] = "指定されたファイルは見つからないか、非対応形式です。";
constexpr char kBadParameter[] = "不正なパラメータです。";

// Images made in memory by name: "opaque" (8x4, format 1, a colour per pixel), "alpha" (8x4,
// format 2), "mask" (8x4, format 0), "mask2" (2x2, format 0), "big" (64x48 gradient, format 1).
class CSceneImages final : public IImageSource {
 public:
  // Returns false on success and true on failure, the same sense as surface.create. Every call is
  // counted in loads, unknown names included, so a test can prove an image was read once and then
  // served again from the cache. An unknown name returns true, which the engine reports as a
  // missing file.
  bool loadByName(ISurface& surface, const std::string& name) override {
    ++loads[name];
    if (name == "opaque" || name == "alpha") {
      const int format = name == "opaque" ? kSurfaceFormatOpaque : kSurfaceFormatAlpha;
      if (surface.create(8, 4, format)) return true;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          // Bytes run B, G, R, A. For example, opaque pixel (1, 0) has B=30, G=10 and R=180, which
          // reads as 0xFFB40A1E. Later tests check exactly that value.
          std::uint8_t* p = surface.row(y) + x * 4;
          p[0] = static_cast<std::uint8_t>(x * 30);
          p[1] = static_cast<std::uint8_t>(y * 60 + 10);
          p[2] = static_cast<std::uint8_t>(200 - x * 20);
          // In the alpha image, alpha rises 0, 36, ... 252 across x, so every column carries a
          // different alpha for lyedit to preserve or change.
          p[3] = format == kSurfaceFormatOpaque ? 255 : static_cast<std::uint8_t>(x * 36);
        }
      return false;
    }
    if (name == "mask" || name == "mask2") {
      const int side = name == "mask" ? 8 : 2;
      // mask2 is 2x2 while every other image is 8x4. This lets a test pair an image with a mask of
      // the wrong size.
      if (surface.create(side, name == "mask" ? 4 : 2, kSurfaceFormatGrey)) return true;
      surface.fill(0x80);
      return false;
    }
    if (name == "big") {
      if (surface.create(kWidth, kHeight, kSurfaceFormatOpaque)) return true;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          std::uint8_t* p = surface.row(y) + x * 4;
          p[0] = static_cast<std::uint8_t>(x * 4);
          p[1] = static_cast<std::uint8_t>(y * 5);
          p[2] = 128;
          p[3] = 255;
        }
      return false;
    }
    return true;
  }
  // Counts loadByName calls per name, including failed ones. It is read after frames have run to
  // see whether the manager went back to the source.
  std::map<std::string, int> loads;
};

// The engine with its real stage drawing through the software renderer at 64x48, a surface
// manager over CSceneImages that keeps released images cached, and a save folder of its own.
struct CSceneHarness {
  std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
  std::shared_ptr<CSceneImages> images = std::make_shared<CSceneImages>();
  // Built in the constructor after renderer->init, because the manager draws through the renderer.
  std::shared_ptr<CSurfaceManager> manager;
  // Owned by the engine's services once the harness runs the factory lambda. This raw pointer
  // stays valid as long as h lives.
  CEngineStage* stage = nullptr;
  std::unique_ptr<CEngineHarness> h;
  std::filesystem::path save_folder;

  // The order matters. The save path is set in the global variables before the engine is built,
  // and AttachEngine can only run once h and its engine exist. main is always stored as main.iet,
  // replacing any entry of that name in more_files.
  explicit CSceneHarness(const std::string& main, const Files& more_files = {}) {
    EXPECT_FALSE(renderer->init(kWidth, kHeight));
    manager = std::make_shared<CSurfaceManager>(images, renderer, 1 << 20);
    // The process id plus a per-process counter give each harness its own folder. The loop tests
    // that build several harnesses in turn, and parallel test processes, never write into one
    // another's files.
    save_folder = std::filesystem::temp_directory_path() /
                  ("kavelin_layer_tags_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_));
    // Clears anything a previous run with the same pid and counter left behind, so the file
    // listing in the save test sees only this run's output.
    std::filesystem::remove_all(save_folder);
    std::filesystem::create_directories(save_folder);
    CDynamicVariables::Instance().SetString("SaveDataPath", save_folder.string());
    Files files = more_files;
    files["main.iet"] = main;
    // The engine harness calls this lambda while it builds the engine's services. The stage is
    // created here so it can share this renderer and manager, and stage keeps a non-owning pointer
    // to it.
    h = std::make_unique<CEngineHarness>(files, 3, [this](SEngineServices& services) {
      auto owned = std::make_unique<CEngineStage>(renderer, manager, nullptr, kWidth, kHeight, true);
      stage = owned.get();
      services.stage = std::move(owned);
    });
    stage->AttachEngine(*h->engine);
  }
  ~CSceneHarness() { std::filesystem::remove_all(save_folder); }

  CStage& tree() { return stage->stage(); }
  CKavelin& engine() { return *h->engine; }
  // Each frame runs the engine first and then draws, so Pixel() afterwards shows what the
  // displayed page held after that frame's tags.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      h->Frame();
      stage->Draw();
    }
  }
  // Errors (level 1) logged so far, without the "main.iet(N): " prefix.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& line : h->log->lines) {
      // Lines containing "): [" echo a traced tag and are dropped. Any line that still has "): "
      // loses everything up to it, and a line without it is kept whole, as with the "lytween:
      // sync" warning.
      if (line.find("): [") != std::string::npos) continue;  // a traced tag
      const auto at = line.find("): ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }
  // Masks off the top byte, so red reads 0xFF0000 whatever alpha the back buffer holds.
  std::uint32_t Pixel(int x, int y) { return *renderer->backBuffer().getPixel(x, y) & 0xFFFFFFu; }
  // Null when the layer scene keeps no record for the id, for instance after a lydel or a rename
  // away.
  const CLayerScene::Tags* Tags(const std::string& id) { return engine().layer_scene().FindTags(id); }
  // Each record becomes "name id=value", in the order the scene stores them. The result is empty
  // when there is no record.
  std::vector<std::string> TagNames(const std::string& id) {
    std::vector<std::string> out;
    if (const auto* tags = Tags(id))
      for (const CScriptBlock& tag : *tags) out.push_back(tag.GetName() + " id=" + tag.GetAttribute("id"));
    return out;
  }
  // Reads the edited page, not the displayed one. Null for a missing layer, for a group or
  // animation that is not a CLayer, or for a layer without a surface.
  SurfacePtr Image(const std::string& id) {
    const CLayerSetPtr layer = tree().findLayer(id);
    const auto image = layer ? std::dynamic_pointer_cast<CLayer>(layer->editedObject()) : nullptr;
    return image ? image->getSurface() : nullptr;
  }

 private:
  // Shared by every harness in the process. It only grows, so folder names are never reused within
  // a run.
  static inline int counter_ = 0;
};

using Strings = std::vector<std::string>;

TEST(LayerTags, LycMakesImageAndColourLayersWithCentredAnchors) {
  CSceneHarness s(
      "[lyc id=a file=opaque]\n"
      "[lyc id=g.half width=3 height=2 color=80000000]\n"
      "[lyc id=g.black width=5 height=7 color=0x000000]\n"
      "[lyc id=masked file=opaque mask=mask]\n"
      "[lyc id=loose file=opaque mask=mask2]\n"
      "[flip]\n[stop]\n");
  // Two frames, so the [flip] has run and the tree and records are settled.
  s.Frames(2);
  EXPECT_EQ(s.Errors(), Strings{});
  const SurfacePtr half = s.Image("g.half");
  ASSERT_TRUE(half);
  EXPECT_EQ(half->getFormat(), kSurfaceFormatAlpha);
  // Eight hex digits give an alpha image with alpha 0x80. Six digits, as for g.black, give an
  // opaque image whose alpha reads 0xFF.
  EXPECT_EQ(*half->getPixel(2, 1), 0x80000000u);
  ASSERT_TRUE(s.Image("g.black"));
  EXPECT_EQ(s.Image("g.black")->getFormat(), kSurfaceFormatOpaque);
  EXPECT_EQ(*s.Image("g.black")->getPixel(0, 0), 0xFF000000u);
  const CLayerSetPtr a = s.tree().findLayer("a");
  // The anchor is the centre of the 8x4 image: 8/2 = 4 and 4/2 = 2.
  EXPECT_EQ(a->getAnchorX(), 4.0f);
  EXPECT_EQ(a->getAnchorY(), 2.0f);
  // Creating g.half also made g, which exists only as a group.
  EXPECT_EQ(s.tree().findLayer("g")->kind(), CLayerSet::kGroup);
  EXPECT_TRUE(s.tree().findLayer("masked")->getMask());
  // A mask of another size is ignored, not an error.
  EXPECT_FALSE(s.tree().findLayer("loose")->getMask());
  EXPECT_EQ(s.TagNames("g.half"), Strings{"lyc id=g.half"});
}

// Each failing tag runs in a fresh harness after an alpha layer a. It must log one error and leave
// a's format and its single lyc record untouched.
TEST(LayerTags, LycFailuresReportAndLeaveTheOldLayer) {
  struct SCase {
    const char* tag;
    const char* error;
  };
  const std::vector<SCase> cases = {
      {"[lyc id=a file=missing]", kFileError},
      {"[lyc id=a width=4 height=4]", kFileError},
      {"[lyc id=a width=4 height=4 color=12345]", kFileError},
      {"[lyc id=a width=4 height=4 color=zz0000]", kFileError},
      {"[lyc id=a width=0 height=4 color=ff0000]", kFileError},
      {"[lyc id=a width=16385 height=4 color=ff0000]", kFileError},
      {"[lyc id=a file=opaque mask=missing]", kFileError},
      {"[lyc id=a file=opaque mask=alpha]", kFileError},
      {"[lyc id=a.b file=opaque]", kNotFound},  // a is an image layer, not a group
      {"[lyc id=! file=opaque]", kNotFound},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.tag);
    // A new harness per case keeps errors and records from leaking between cases.
    CSceneHarness s(std::string("[lyc id=a file=alpha]\n") + c.tag + "\n[stop]\n");
    s.Frames(1);
    EXPECT_EQ(s.Errors(), Strings{c.error});
    ASSERT_TRUE(s.Image("a"));
    EXPECT_EQ(s.Image("a")->getFormat(), kSurfaceFormatAlpha);
    EXPECT_EQ(s.TagNames("a"), Strings{"lyc id=a"});
  }
}

// Renaming onto an ancestor replaces it. menu.item becomes menu and takes its children pic and x,
// menu.other is lost, and the records follow the same moves.
TEST(LayerTags, DeleteAndRenameKeepTheRecordsWithTheTree) {
  CSceneHarness s(
      "[lyc id=menu.item.pic file=opaque][lyprop id=menu.item left=3][lyc id=menu.item.x file=alpha]\n"
      "[lyc id=menu.other file=opaque][lyc id=other file=opaque]\n"
      // onto an ancestor: the item replaces menu, and menu's other children go
      "[lyrename id=menu.item to=menu]\n"
      "[lyrename id=other to=deep.down]\n"
      "[lyrename id=nothing to=x]\n"
      "[lydel id=deep][lydel id=never]\n[stop]\n");
  s.Frames(1);
  // Only the rename of nothing logs. lydel of the unknown id "never" is silent.
  EXPECT_EQ(s.Errors(), Strings{kNotFound});
  EXPECT_FALSE(s.tree().findLayer("deep"));
  EXPECT_FALSE(s.tree().findLayer("menu.other"));
  ASSERT_TRUE(s.tree().findLayer("menu.pic"));
  // left=3 was set on menu.item and is still there after the rename, now on menu.
  EXPECT_EQ(s.tree().findLayer("menu")->editedObject()->getLeft(), 3.0f);
  EXPECT_EQ(s.TagNames("menu"), Strings{"lyprop id=menu"});
  EXPECT_EQ(s.TagNames("menu.pic"), Strings{"lyc id=menu.pic"});
  EXPECT_EQ(s.TagNames("menu.x"), Strings{"lyc id=menu.x"});
  // menu.item's old entries, menu.other's, other's and deep.down's are gone.
  EXPECT_EQ(s.engine().layer_scene().layer_tags().size(), 3u);
}

// "!" names the root and "~msg" a message layer; "~none" is a message id that was never set and so
// reports not found.
TEST(LayerTags, LypropMergesItsRecordAndReachesRootAndMessageLayers) {
  CSceneHarness s(
      "[lyc id=a file=opaque]\n"
      "[lyprop id=a left=10 alpha=128][lyprop id=a left=20 visible=0]\n"
      "[lyprop id=! top=5]\n"
      "[lyprop id=~msg left=7 draggable=1]\n"
      "[lyprop id=nothing left=1]\n"
      "[lyprop id=~none left=1]\n[stop]\n");
  auto message = std::make_shared<CLayer>(nullptr, nullptr);
  // Set after construction but before the first frame, because the script only runs during Frames.
  s.tree().setMessageLayer("msg", message);
  s.Frames(1);
  EXPECT_EQ(s.Errors(), (Strings{kNotFound, kNotFound}));
  const auto* tags = s.Tags("a");
  ASSERT_TRUE(tags);
  // Both lyprop tags merge into one record after the lyc. The later left=20 wins, while alpha=128
  // from the first tag is kept.
  ASSERT_EQ(tags->size(), 2u);
  EXPECT_EQ((*tags)[1].GetAttribute("left"), "20");
  EXPECT_EQ((*tags)[1].GetAttribute("alpha"), "128");
  EXPECT_EQ((*tags)[1].GetAttribute("visible"), "0");
  // Edits wait for a flip; the root's and the message layer's too apply as lyprop writes them.
  EXPECT_EQ(s.tree().findLayer("a")->getLeft(), 0.0f);
  EXPECT_EQ(s.tree().findLayer("a")->editedObject()->getLeft(), 20.0f);
  EXPECT_EQ(s.tree().root()->editedObject()->getTop(), 5.0f);
  EXPECT_EQ(message->getLeft(), 7.0f);
  EXPECT_FALSE(message->getDraggable());  // only the display properties reach a message layer
}

// The script draws red and flips, waits at @, draws green without a flip, waits again, then swaps
// pages through trans type=0.
TEST(LayerTags, FlipShowsEditsAndTransZeroResumesNextFrame) {
  CSceneHarness s(
      "[lyc id=a width=64 height=48 color=ff0000][flip]@[lyc id=a width=64 height=48 color=00ff00]@"
      "[trans type=0][var name=after data=1][stop]\n");
  s.Frames(2);
  EXPECT_EQ(s.Pixel(5, 5), 0xFF0000u);
  s.h->Click();
  s.stage->Draw();
  // The green layer exists only on the edited page, so the screen stays red until the trans.
  EXPECT_EQ(s.Pixel(5, 5), 0xFF0000u);  // not flipped yet
  s.h->Click();
  EXPECT_EQ(s.h->State(), kStateTimedWait);
  // trans type=0 shows the edited page at once. The script only continues on the next frame, so
  // "after" is still unset here.
  EXPECT_EQ(s.h->Var("after"), "");
  s.stage->Draw();
  EXPECT_EQ(s.Pixel(5, 5), 0x00FF00u);
  s.Frames(1);
  EXPECT_EQ(s.h->Var("after"), "1");
}

// A disable on g reaches every layer below it; the enable on g.b then undoes it for g.b.c and
// leaves no record under g.b.
TEST(LayerTags, LyeventDisableReachesDescendantsAndEnableForgetsIt) {
  CSceneHarness s(
      "[lyc id=g.a file=opaque][lyc id=g.b.c file=opaque]\n"
      "[lyevent id=g.a type=click mode=init label=*x]\n"
      "[lyevent id=g type=click mode=disable]\n"
      "[lyevent id=g.b type=click mode=enable]\n[stop]\n");
  s.Frames(1);
  // Disabled from the parent, yet the handler set by mode=init is still present at the next check.
  EXPECT_FALSE(s.tree().findLayer("g.a")->getHandlerEnabled(kEventClick));
  EXPECT_TRUE(s.tree().findLayer("g.b.c")->getHandlerEnabled(kEventClick));
  EXPECT_TRUE(s.tree().findLayer("g.a")->getHandler(kEventClick));
  EXPECT_EQ(s.TagNames("g"), Strings{"lyevent id=g"});
  // The test expects two lyevent records for g.a: its own init and one more after the disable on
  // g.
  EXPECT_EQ(s.TagNames("g.a"), (Strings{"lyc id=g.a", "lyevent id=g.a", "lyevent id=g.a"}));
  EXPECT_EQ(s.TagNames("g.b"), Strings{});
  EXPECT_EQ(s.TagNames("g.b.c"), Strings{"lyc id=g.b.c"});
}

// The lyedit modes against the formulas, per pixel of the "opaque" and "alpha" images.
TEST(LayerTags, LyeditModesFollowTheirFormulas) {
  struct SCase {
    const char* tag;
    // The expected pixel computed from the original pixel, both in B, G, R, A order.
    std::function<std::array<int, 4>(std::array<int, 4>)> expect;  // B, G, R, A -> B, G, R, A
  };
  // Luma from R, G and B. Opaque pixel (1, 0) gives 0.298912*180 + 0.586611*10 + 0.114478*30 ≈
  // 63.1, which truncates to 63 for gray.
  auto luma = [](const std::array<int, 4>& p) { return 0.298912f * p[2] + 0.586611f * p[1] + 0.114478f * p[0]; };
  const std::vector<SCase> cases = {
      {"mode=negative",
       [](auto p) {
         return std::array{255 - p[0], 255 - p[1], 255 - p[2], p[3]};
       }},
      {"mode=gray",
       [&](auto p) {
         const int y = static_cast<int>(luma(p));
         return std::array{y, y, y, p[3]};
       }},
      {"mode=sepia",
       [&](auto p) {
         const float y = luma(p);
         return std::array{static_cast<int>(y * 145) >> 8, static_cast<int>(y * 200) >> 8,
                           static_cast<int>(y * 240) >> 8, p[3]};
       }},
      {"mode=add color=40102030",
       [](auto p) {
         // color=40102030 reads as A=0x40, R=0x10, G=0x20, B=0x30, each added with a clamp at 255.
         // Pixel (1, 0) becomes B=78, G=42, R=196.
         return std::array{std::min(255, p[0] + 0x30), std::min(255, p[1] + 0x20), std::min(255, p[2] + 0x10),
                           std::min(255, p[3] + 0x40)};
       }},
      {"mode=add color=102030",
       [](auto p) {
         // With only six hex digits the expected alpha becomes 255. This is visible only in the
         // alpha image, because byte 3 is not compared for opaque images.
         return std::array{std::min(255, p[0] + 0x30), std::min(255, p[1] + 0x20), std::min(255, p[2] + 0x10), 255};
       }},
      {"mode=multiply color=0x80ff40",
       [](auto p) {
         // Each channel is scaled by colour/256. For pixel (1, 0): B=(30*0x40)>>8=7,
         // G=(10*0xff)>>8=9, R=(180*0x80)>>8=90.
         return std::array{(p[0] * 0x40) >> 8, (p[1] * 0xff) >> 8, (p[2] * 0x80) >> 8, p[3]};
       }},
      {"mode=multiply color=bad", [](auto p) { return p; }},
      {"mode=unknown", [](auto p) { return p; }},
  };
  for (const char* file : {"opaque", "alpha"}) {
    for (const SCase& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.tag);
      CSceneHarness s(std::string("[lyc id=a file=") + file + "][lyedit id=a " + c.tag + "][stop]\n");
      s.Frames(1);
      EXPECT_EQ(s.Errors(), Strings{});
      const SurfacePtr edited = s.Image("a");
      ASSERT_TRUE(edited);
      // loadByName always yields the same pixels for a name, so a fresh source rebuilds the
      // unedited image to compare against.
      CSceneImages fresh;
      CSurface original;
      fresh.loadByName(original, file);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          const std::uint8_t* o = original.row(y) + x * 4;
          const std::uint8_t* e = edited->row(y) + x * 4;
          const auto want = c.expect({o[0], o[1], o[2], o[3]});
          const int alpha = edited->getFormat() == kSurfaceFormatOpaque ? 3 : 4;  // byte 3 means nothing in format 1
          for (int k = 0; k < alpha; ++k) EXPECT_EQ(e[k], want[k]) << "pixel " << x << "," << y << " byte " << k;
        }
      EXPECT_EQ(s.TagNames("a"), (Strings{"lyc id=a", "lyedit id=a"}));
    }
  }
}

// a and b share one cached image. Editing a must work on a copy, so c, created after b is gone,
// still gets the original pixels.
TEST(LayerTags, LyeditNeverChangesTheSharedOrCachedImage) {
  CSceneHarness s(
      "[lyc id=a file=opaque mask=mask][lyc id=b file=opaque][flip]\n"
      "[lyedit id=a mode=negative]\n"
      "[lydel id=b][lyc id=c file=opaque]\n[stop]\n");
  s.Frames(1);
  EXPECT_EQ(s.Errors(), Strings{});
  // b still showed the file's image while a was edited; c gets the cached original back.
  EXPECT_EQ(*s.Image("c")->getPixel(1, 0), 0xFFB40A1Eu);
  EXPECT_EQ(*s.Image("a")->getPixel(1, 0), 0xFF4BF5E1u);
  // A single read shows that b, a's copy and c were all served from the manager's cache.
  EXPECT_EQ(s.images->loads["opaque"], 1);
  // The displayed page is unchanged until a flip; the mask stays with the edited image.
  EXPECT_EQ(*s.tree().findLayer("a")->getSurface()->getPixel(1, 0), 0xFFB40A1Eu);
  EXPECT_TRUE(std::dynamic_pointer_cast<CLayer>(s.tree().findLayer("a")->editedObject())->getMask());
}

// The 6x3 black layer gets the 8x4 file drawn at (-2, 1). File columns 0-1 fall off the left and
// file rows 2-3 fall below the bottom, so only file columns 2-7 of rows 0-1 land at layer columns
// 0-5 of rows 1-2.
TEST(LayerTags, LyeditBlendDrawsTheFileClippedAndReportsErrors) {
  CSceneHarness s(
      "[lyc id=a width=6 height=3 color=000000]\n"
      "[lyedit id=a mode=blend file=opaque left=-2 top=1]\n"
      "[lyedit id=a mode=blend file=missing]\n"
      "[lyedit id=nothing mode=negative]\n"
      "[lyc id=g.x file=opaque][lyedit id=g mode=negative]\n[stop]\n");
  s.Frames(1);
  // In order: the missing blend file, lyedit on an unknown id, and lyedit on the group g, which
  // has no surface.
  EXPECT_EQ(s.Errors(), (Strings{kFileError, kNotFound, "このレイヤーにはサーフェイスがありません。"}));
  const SurfacePtr a = s.Image("a");
  // Row 0 lies above the blended file, so it keeps the black fill.
  EXPECT_EQ(*a->getPixel(0, 0), 0xFF000000u);
  // (0, 1) shows the file's pixel (2, 0): B=60 G=10 R=160.
  EXPECT_EQ(*a->getPixel(0, 1), 0xFFA00A3Cu);
  // (5, 2) shows the file's pixel (7, 1): B=210 G=70 R=60.
  EXPECT_EQ(*a->getPixel(5, 2), 0xFF3C46D2u);
}

// Absolute paths, "..", and backslash paths that climb out are each refused with a bad-parameter
// error. Relative names gain ".png" and may create subfolders.
TEST(LayerTags, SavedImagesGoBelowTheSaveFolderOnly) {
  CSceneHarness s(
      "[lyc id=a file=alpha][lysave id=a file=shots/layer]\n"
      "[lysave id=a file=/tmp/escape][lysave id=a file=../up][lysave id=a file=\"x\\\\..\\\\..\\\\up\"]\n"
      "[lysave id=none file=x][lyc id=g.x file=alpha][lysave id=g file=x]\n"
      "[savess file=early]\n"
      "[takess][savess file=shot.png][savess file=small width=16 height=12][savess file=zero width=0]\n"
      "[savess file=C:\\abs]\n[stop]\n");
  s.Frames(1);
  EXPECT_EQ(s.Errors(), (Strings{kBadParameter, kBadParameter, kBadParameter, kNotFound,
                                 "このレイヤーにはサーフェイスがありません。",
                                 "takessタグを実行せずにsavessタグが実行されました。", kBadParameter, kBadParameter}));
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.save_folder))
    if (entry.is_regular_file()) written.push_back(std::filesystem::relative(entry.path(), s.save_folder).string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (Strings{"shot.png", "shots/layer.png", "small.png"}));
  // Reads a written file back through the PNG loader. It returns true on failure, like the other
  // loaders here.
  auto load = [&](const std::string& name, CSurface& out) {
    std::ifstream in(s.save_folder / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    CMemoryFile file(bytes);
    return CPng().load(out, file);
  };
  CSurface layer, small;
  ASSERT_FALSE(load("shots/layer.png", layer));
  EXPECT_EQ(layer.getFormat(), kSurfaceFormatAlpha);
  // The saved file holds the layer's own pixels at full alpha format, not the screen's.
  EXPECT_EQ(*layer.getPixel(3, 1), *s.Image("a")->getPixel(3, 1));
  ASSERT_FALSE(load("small.png", small));
  EXPECT_EQ(small.getWidth(), 16);
  // A screenshot is opaque and is scaled to the requested 16x12.
  EXPECT_EQ(small.getFormat(), kSurfaceFormatOpaque);
}

TEST(LayerTags, GetLayerInfoReadsOneLayerOrAll) {
  CSceneHarness s(
      "[lyc id=b file=opaque][lyc id=a.c file=alpha][lyprop id=b left=-3.7 alpha=128 xscale=50 rotate=450]\n"
      "[flip][var name=one system=get_layer_info id=b][var name=none system=get_layer_info id=zz]\n"
      "[var name=list system=get_layer_info][var name=map system=get_layer_info style=map]\n[stop]\n");
  s.Frames(1);
  // left=-3.7 is reported as -3, so the fraction is cut toward zero rather than rounded down.
  EXPECT_EQ(s.h->Var("one.left"), "-3");
  // The expected value follows the same float round trip as alpha, 128/255 then times 255,
  // truncated to an int.
  EXPECT_EQ(s.h->Var("one.alpha"), std::to_string(static_cast<int>(128 / 255.0f * 255.0f)));
  EXPECT_EQ(s.h->Var("one.xscale"), "50");
  // rotate=450 is reported as 90, one full turn less.
  EXPECT_EQ(s.h->Var("one.rotate"), "90");
  EXPECT_EQ(s.h->Var("one.width"), "8");
  EXPECT_EQ(s.h->Var("one.visible"), "1");
  EXPECT_FALSE(s.engine().variables().Find("none.left"));
  // The list is sorted by id and includes the group a made implicitly by a.c, so it holds three
  // entries.
  EXPECT_EQ(s.h->Var("list.size"), "3");
  EXPECT_EQ(s.h->Var("list.0.id"), "a");
  EXPECT_EQ(s.h->Var("list.1.id"), "a.c");
  EXPECT_EQ(s.h->Var("list.2.id"), "b");
  EXPECT_EQ(s.h->Var("list.2.left"), "-3");
  EXPECT_EQ(s.h->Var("map.a.c.width"), "8");
}

TEST(LayerTags, DebugSkipMakesEmptyLayersAndSkipsFlips) {
  CSceneHarness s("[lyc id=a file=opaque][flip][lyc id=b file=missing][flip][stop]\n");
  // While debug skip runs, lyc creates empty layers without reading files, a missing file logs
  // nothing, and flips are skipped, so nothing reaches the displayed page.
  s.engine().StartDebugSkip(1000);
  s.Frames(1);
  EXPECT_EQ(s.Errors(), Strings{});
  ASSERT_TRUE(s.tree().findLayer("b"));
  EXPECT_FALSE(s.Image("b"));
  EXPECT_EQ(s.images->loads["opaque"], 0);
  EXPECT_TRUE(s.tree().root()->displayedChildren().empty());
}

// Handlers for key 65, window button 0 and auto-mode-in jump to their labels. delonpush removes
// the key-66 handler before any key is pressed.
TEST(EventTags, KeyWindowButtonAndModeHandlersRunTheirLabels) {
  CSceneHarness s(
      "[setonpush key=65 label=key][setonwindowbutton button=0 label=close][setonautomodein label=auto]\n"
      "[setonpush key=66 label=gone][delonpush key=66][stop]\n"
      "*key\n[var name=hit data=key][stop]\n"
      "*close\n[var name=hit data=close][stop]\n"
      "*auto\n[var name=hit data=auto][stop]\n");
  s.Frames(1);
  EXPECT_EQ(s.engine().key_handlers().count(66), 0u);
  // The stored handler record carries the file it was set from, so the label is looked up in
  // main.iet.
  EXPECT_EQ(s.engine().key_handlers().at(65).GetAttribute("file"), "main.iet");
  s.h->input->next_keys.insert(65);
  // Two frames, one to see the key and one to run the labelled tags.
  s.Frames(2);
  EXPECT_EQ(s.h->Var("hit"), "key");
  // Returns true because button 0 has a handler, with the jump taking effect on the following
  // frame.
  EXPECT_TRUE(s.engine().OnWindowButton(0));
  EXPECT_FALSE(s.engine().OnWindowButton(2));  // no handler for minimize and none for all buttons
  s.Frames(1);
  EXPECT_EQ(s.h->Var("hit"), "close");
  s.engine().SetAutoMode(true);
  s.Frames(1);
  EXPECT_EQ(s.h->Var("hit"), "auto");
}

// One change of the screen direction, reported once.
class CTurningTouch final : public CNullTouch {
 public:
  // Reports at most one change per setting of turn, always from direction 1 to 2, and clears turn
  // so the next poll reports nothing.
  bool PollDirectionChange(std::int32_t& direction, std::int32_t& previous) override {
    if (!turn) return false;
    turn = false;
    direction = 2;
    previous = 1;
    return true;
  }
  bool turn = false;
};

TEST(EventTags, DirectionChangeRunsItsHandlerUntilRemoved) {
  CSceneHarness s(
      "[setondirchg label=turned][stop]\n"
      "*turned\n[var name=n data=$n+1][delondirchg][stop]\n");
  auto* touch = new CTurningTouch;
  // The services take ownership of the object; the test keeps the raw pointer only to set turn
  // while s lives.
  s.engine().services().touch.reset(touch);
  s.Frames(1);
  touch->turn = true;
  s.Frames(2);
  EXPECT_EQ(s.h->Var("n"), "1");
  EXPECT_EQ(s.h->Var("s.status.screendirection"), "2");
  touch->turn = true;
  s.Frames(2);
  // The handler removed itself with delondirchg on its first run, so the second turn leaves n at
  // 1.
  EXPECT_EQ(s.h->Var("n"), "1");
}

TEST(EventTags, LayerHandlersAreStoredAndGoWithTheirLayer) {
  CSceneHarness s(
      "[lyc id=g.a file=opaque][setonclick id=g.a label=*x penetration=1][setonrollover id=g.a label=*y]\n"
      "[delonrollover id=g.a][lyrename id=g to=h]\n[stop]\n");
  s.Frames(1);
  // Records are kept per layer id and then per tag name. After the rename only h.a holds one, for
  // setonclick, with its id rewritten.
  const auto& events = s.engine().layer_scene().event_tags();
  ASSERT_EQ(events.count("h.a"), 1u);
  EXPECT_EQ(events.at("h.a").size(), 1u);
  EXPECT_EQ(events.at("h.a").at("setonclick").GetAttribute("id"), "h.a");
  EXPECT_TRUE(s.tree().findLayer("h.a")->getHandler(kEventClick));
  EXPECT_FALSE(s.tree().findLayer("h.a")->getHandler(kEventRollover));
}

// from is applied at once. Tweens with an end are recorded as the lyprop values they finish at,
// and an endless one keeps its lytween record.
TEST(TweenTags, LytweenMovesAtOnceAndRecordsWhereItEnds) {
  CSceneHarness s(
      "[lyc id=a file=opaque][flip]\n"
      "[lytween id=a param=alpha from=0 to=255 time=100]\n"
      "[lytween id=a param=xscale from=100 to=50 time=100 yoyo=3]\n"
      "[lytween id=a param=left from=0 to=10 time=100 loop=-1]\n"
      "[lytween id=a param=top from=0 to=10 time=100 loop=2 yoyo=3]\n"
      "[lytween id=a param=nothing from=0 to=10 time=100]\n"
      "[lytween id=none param=left from=0 to=10 time=100]\n[stop]\n");
  s.Frames(1);
  // The unknown param "nothing" is ignored without an error. Only the unknown layer id "none"
  // logs.
  EXPECT_EQ(s.Errors(), Strings{kNotFound});
  const CLayerSetPtr a = s.tree().findLayer("a");
  // getAlpha is on a 0..1 scale, so alpha 0..255 maps to 0.0..1.0 and the 0.34 below stands for 34
  // ms of 100.
  EXPECT_EQ(a->getAlpha(), 0.0f);  // "from" applies at once, on the displayed page too
  s.Frames(3);                     // 51 ms in: the tween started at the frame after the tag
  EXPECT_NEAR(a->getAlpha(), 34.0 / 100.0, 0.02);
  s.Frames(10);
  EXPECT_EQ(a->getAlpha(), 1.0f);
  const auto* tags = s.Tags("a");
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 3u);
  EXPECT_EQ((*tags)[1].GetName(), "lyprop");
  EXPECT_EQ((*tags)[1].GetAttribute("alpha"), "255");
  // yoyo=3 runs 100→50, 50→100 and 100→50 ... the test expects an odd number of back legs to end
  // at the start value, 100.
  EXPECT_EQ((*tags)[1].GetAttribute("xscale"), "100");  // three back legs end where it began
  EXPECT_EQ((*tags)[1].GetAttribute("top"), "10");      // a loop count wins over yoyo
  EXPECT_FALSE((*tags)[1].HasAttribute("left"));
  EXPECT_EQ((*tags)[2].GetName(), "lytween");  // without end: a load starts it again
  EXPECT_EQ((*tags)[2].GetAttribute("param"), "left");
}

// lytweendel jumps every tween of a to its end, including an endless one. It also runs the
// completion label and replaces the tween records with a lyprop holding the end values.
TEST(TweenTags, LytweendelFinishesAndForgetsEndlessTweens) {
  CSceneHarness s(
      "[lyc id=a file=opaque][flip]\n"
      "[lytween id=a param=left from=0 to=40 time=1000 loop=-1]\n"
      "[lytween id=a param=top from=0 to=30 time=1000 label=done]@\n"
      "[lytweendel id=none][lytweendel id=a][stop]\n"
      "*done\n[var name=done data=1][stop]\n");
  s.Frames(3);
  // The click passes the @ so the lytweendel tags run.
  s.h->Click();
  s.Frames(1);
  const CLayerSetPtr a = s.tree().findLayer("a");
  EXPECT_EQ(a->getLeft(), 40.0f);
  EXPECT_EQ(a->getTop(), 30.0f);
  EXPECT_EQ(s.h->Var("done"), "1");  // the completion ran
  EXPECT_EQ(s.TagNames("a"), (Strings{"lyc id=a", "lyprop id=a"}));
  EXPECT_EQ(s.Errors(), Strings{kNotFound});
}

// A sync wait ends when its tween ends, however that happens. Here the tween is destroyed with its
// layer, and clicks do not cut the wait short.
TEST(TweenTags, SyncWaitsForItsTweenEvenWhenItIsKilled) {
  CSceneHarness s(
      // Not flipped: the edited page alone holds g, so deleting it destroys g.x with its tween.
      "[lyc id=g.x file=opaque]\n"
      "[lytween id=g param=left from=0 to=10 time=50 delete=1]\n"
      "[lytween id=g.x param=top from=0 to=10 time=500 sync=1]\n"
      "[var name=after data=1]\n"
      "[lytween id=h param=left from=0 to=1 time=10 sync=1 loop=-1]\n[lyc id=h file=opaque]\n"
      "[lytween id=h param=left from=0 to=1 time=10 sync=1 loop=-1]\n[var name=endless data=1][stop]\n");
  s.Frames(1);
  EXPECT_EQ(s.h->State(), kStateTimedWait);
  s.h->Click();  // a click does not shorten it
  s.Frames(2);
  EXPECT_EQ(s.h->Var("after"), "");
  // Six frames have now passed at about 17 ms each, beyond the 50 ms after which g is deleted.
  s.Frames(3);  // g is deleted at 50 ms, killing g.x's tween
  EXPECT_FALSE(s.tree().findLayer("g"));
  EXPECT_EQ(s.h->Var("after"), "1");
  EXPECT_EQ(s.h->Var("endless"), "1");
  // The first lytween on h runs before h exists and logs not found. The second, endless one logs a
  // warning and does not wait, so "endless" is set at once.
  EXPECT_EQ(s.Errors(), (Strings{kNotFound, "lytween: sync on a tween without end does not wait"}));
}

// Tweens inside tweenset queue one after another instead of starting together. sync=1 on the
// second waits until that tween ends, not until the tag is reached.
TEST(TweenTags, TweensetRunsInOrderAndSyncWaitsFromItsEnd) {
  CSceneHarness s(
      "[lyc id=a file=opaque][flip]\n"
      "[tweenset]\n"
      "[lytween id=a param=left from=0 to=10 time=100]\n"
      "[lytween id=a param=top from=0 to=20 time=100 sync=1]\n"
      "[lytween id=a param=left from=10 to=0 time=100]\n"
      "[/tweenset][var name=after data=1][stop]\n");
  s.Frames(1);
  const CLayerSetPtr a = s.tree().findLayer("a");
  EXPECT_EQ(a->getLeft(), 0.0f);
  EXPECT_EQ(a->getTop(), 0.0f);  // nothing applies before the queue runs
  // About 136 ms in, the first 100 ms tween has finished and the second has begun.
  s.Frames(8);
  EXPECT_EQ(a->getLeft(), 10.0f);
  EXPECT_GT(a->getTop(), 0.0f);
  EXPECT_EQ(s.h->Var("after"), "");
  s.Frames(6);
  EXPECT_EQ(a->getTop(), 20.0f);
  EXPECT_EQ(s.h->Var("after"), "1");  // the second tween ended; the third still runs
  EXPECT_GT(a->getLeft(), 0.0f);
  // Only the third, returning tween is still on the layer.
  EXPECT_EQ(std::dynamic_pointer_cast<CKavelinLayer>(a)->tweens().size(), 1u);
}

// Covers a zero-time cross-fade, a 1000 ms fade cut short by a click, and a rule transition with
// input=0 that ignores clicks. Then come two rule errors: an unreadable rule file and a rule image
// that is not greyscale.
TEST(TransTags, CrossFadeAndRuleWaitAndEnd) {
  CSceneHarness s(
      "[lyc id=a width=64 height=48 color=ff0000][trans type=1 time=0][var name=one data=1]\n"
      "[lyc id=a width=64 height=48 color=00ff00][trans type=1 time=1000][var name=two data=1]\n"
      "[lyc id=a width=64 height=48 color=0000ff][trans type=2 time=1000 rule=mask vague=-5 input=0]"
      "[var name=three data=1]\n"
      "[trans type=2 rule=missing][trans type=2 rule=opaque][stop]\n");
  s.Frames(1);
  EXPECT_EQ(s.h->State(), kStateTransition);
  // A time of 0 still takes one update to schedule and one to end, so "one" is set only after
  // these frames.
  s.Frames(2);  // time 0: scheduled by the first update, ended by the next
  EXPECT_EQ(s.h->Var("one"), "1");
  EXPECT_EQ(s.Pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(s.h->State(), kStateTransition);
  s.Frames(10);
  EXPECT_EQ(s.h->Var("two"), "");
  EXPECT_NE(s.Pixel(3, 3), 0xFF0000u);  // half way through the fade
  s.h->Click();                         // cut short
  s.stage->Draw();
  EXPECT_EQ(s.h->Var("two"), "1");
  EXPECT_EQ(s.h->State(), kStateTimedWait);  // the rule transition cannot be cut short
  s.h->Click();
  EXPECT_EQ(s.h->Var("three"), "");
  // Seventy frames is well past the 1000 ms of the rule transition.
  s.Frames(70);
  EXPECT_EQ(s.h->Var("three"), "1");
  EXPECT_EQ(s.Pixel(3, 3), 0x0000FFu);
  EXPECT_EQ(s.Errors(),
            (Strings{"エクスターナルトランジション用のルール画像が読み込めません。",
                     "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。"}));
}

// Frames are keyed by start time in ms. mode=end adds an empty frame at 200, and lyedit negates
// the frames themselves, visible on the displayed page after the flip.
TEST(AnimeTags, FramesAreBuiltAddedEndedAndEdited) {
  CSceneHarness s(
      "[anime id=walk mode=init file=opaque loop=1 left=2]\n"
      "[anime id=walk mode=add file=alpha time=100]\n"
      "[anime id=walk mode=end time=200]\n"
      "[anime id=walk mode=add file=missing time=50]\n"
      "[anime id=none mode=end time=10][anime id=walk mode=jump]\n"
      "[lyedit id=walk mode=negative][flip][stop]\n");
  s.Frames(1);
  // In order: the missing file of the second add, the end on the unknown animation "none", and
  // mode=jump, which is not a valid mode.
  EXPECT_EQ(s.Errors(),
            (Strings{kFileError, "指定されたアニメーションが見つかりません。", "modeパラメータが不正です。"}));
  const CLayerSetPtr walk = s.tree().findLayer("walk");
  ASSERT_TRUE(walk);
  auto animation = std::dynamic_pointer_cast<CAnimationLayer>(walk->displayedObject());
  ASSERT_TRUE(animation);
  const auto& frames = animation->getFrames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(frames.at(200));
  const auto first = std::dynamic_pointer_cast<CLayer>(frames.at(0));
  EXPECT_EQ(first->getLeft(), 2.0f);
  EXPECT_EQ(first->getAnchorX(), 4.0f);
  EXPECT_EQ(*first->getSurface()->getPixel(1, 0), 0xFF4BF5E1u);  // negated
  // Only the first frame reads "opaque", and the negation did not cause a second read.
  EXPECT_EQ(s.images->loads["opaque"], 1);
  EXPECT_EQ(s.TagNames("walk"), (Strings{"anime id=walk", "anime id=walk", "anime id=walk", "lyedit id=walk"}));
}

// Resizing a flat colour returns that colour exactly. Alternating 0/200 stripes halved in width
// average near 100, and a zero target width fails.
TEST(LayerPixels, ResizeKeepsFlatColoursAndAverages) {
  CSurface flat, out;
  ASSERT_FALSE(flat.create(10, 6, kSurfaceFormatOpaque));
  flat.fill(0xFF336699u);
  ASSERT_FALSE(ResizeImage(flat, out, 3, 17));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(*out.getPixel(x, y), 0xFF336699u);
  CSurface stripes;
  ASSERT_FALSE(stripes.create(4, 1, kSurfaceFormatGrey));
  const std::uint8_t values[4] = {0, 200, 0, 200};
  std::memcpy(stripes.row(0), values, 4);
  ASSERT_FALSE(ResizeImage(stripes, out, 2, 1));
  EXPECT_NEAR(*out.getPixel(0, 0), 100, 30);
  EXPECT_NEAR(*out.getPixel(1, 0), 100, 30);
  // A zero target width makes ResizeImage return true, the failure result.
  EXPECT_TRUE(ResizeImage(stripes, out, 0, 1));
}

}  // namespace
}  // namespace kavelin::test
