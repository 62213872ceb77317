// Message text layout against baselines in the same run: a 400-character page laid out with a warm
// glyph cache vs the cache lookups alone; a cold page on IPAGothic with outline and shadow vs bare
// FreeType load and render of the same glyphs; a frame of a page entering with three text
// tween descriptions (about 1,200 tweens) vs the same glyph quads drawn without tree or tweens; and
// finishLayout against the page size (it should grow linearly).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "display/stage.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "graphics/software_renderer.h"
#include "graphics/surface.h"
#include "text/font_faces.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/message_layer.h"
#include "text/system_font.h"
#include "text/text_layer.h"

namespace {

using namespace kavelin;

// A source of fixed metrics: the layout's own cost without a rasteriser.
class CBenchFont final : public CFont {
 public:
  CBenchFont() : CFont(kEncodingUtf8) {}
  bool setFont(const std::string&, int, int size, bool, bool) override {
    size_ = static_cast<std::uint8_t>(size);
    return false;
  }
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override {
    glyph = SGlyph{};
    glyph.advance = code < 0x100 ? size_ / 2 : size_;
    glyph.cellHeight = size_;
    return false;
  }
};

// 400 characters of the Shift_JIS kanji rows, with a 、 or 。 every 23, in UTF-8.
std::string Page(int count = 400, int offset = 0) {
  std::string text;
  int made = 0;
  for (std::uint32_t lead = 0x88; lead <= 0x9F && made < count; ++lead) {
    for (std::uint32_t trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && made < count; ++trail) {
      const std::uint32_t code = ShiftJisCodeToUnicode(lead << 8 | trail);
      if (trail == 0x7F || code == 0) continue;
      if (offset > 0) {
        --offset;
        continue;
      }
      std::uint32_t c = made % 23 == 22 ? (made % 2 ? 0x3002 : 0x3001) : code;
      char buffer[4] = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                        static_cast<char>(0x80 | (c & 0x3F)), 0};
      text += buffer;
      ++made;
    }
  }
  return text;
}

CTextLayer::CProperty BigBox(const std::string& face) {
  CTextLayer::CProperty p;
  p.width = 960;  // 40 characters a line
  p.height = 100000;
  p.face = p.rubyFace = face;
  return p;
}

std::shared_ptr<CFontRenderer> FixedRenderer() {
  return std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{std::make_shared<CBenchFont>()},
                                         std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8,
                                         std::make_shared<CGlyphCache>());
}

void BM_LayoutPageWarmCache(benchmark::State& state) {
  auto glyphs = FixedRenderer();
  auto layer = std::make_shared<CTextLayer>(glyphs, nullptr, std::weak_ptr<CTweenRegistry>(), kEncodingUtf8);
  layer->setProperty(BigBox("bench"));
  const std::string page = Page();
  layer->printText(page);  // warms the cache
  for (auto _ : state) {
    layer->clearNow();
    benchmark::DoNotOptimize(layer->printText(page));
    layer->finishLayout();
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_LayoutPageWarmCache)->Unit(benchmark::kMicrosecond);

// Baseline: the glyph cache lookups the page needs and nothing else.
void BM_GlyphCacheLookupsAlone(benchmark::State& state) {
  auto glyphs = FixedRenderer();
  glyphs->setFont("bench", 24, false, false, false, false);
  const std::string page = Page();
  std::vector<std::uint16_t> codes;
  for (const char* p = page.data(); p < page.data() + page.size(); p += 3)
    codes.push_back(glyphs->charCode(p, page.data() + page.size()));
  for (std::uint16_t code : codes) glyphs->renderChar(code, 0xFFFFFF, 0, 0);
  for (auto _ : state)
    for (std::uint16_t code : codes) benchmark::DoNotOptimize(glyphs->renderChar(code, 0xFFFFFF, 0, 0));
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_GlyphCacheLookupsAlone)->Unit(benchmark::kMicrosecond);

// A cold page on IPAGothic (through the default face alias) with outline and shadow: a new glyph
// cache every time, a different 400 kanji each run.
void BM_LayoutPageColdIpaOutlineShadow(benchmark::State& state) {
  SetPathEncoding(kEncodingUtf8);
  auto source = std::make_shared<CSystemFont>(kEncodingUtf8);
  CTextLayer::CProperty p = BigBox(CTextLayer::CProperty::DefaultFace());
  p.style = CTextLayer::kStyleOutline | CTextLayer::kStyleShadow;
  const std::string page = Page();
  for (auto _ : state) {
    state.PauseTiming();
    auto glyphs = std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{source},
                                                  std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8,
                                                  std::make_shared<CGlyphCache>());
    auto layer = std::make_shared<CTextLayer>(glyphs, nullptr, std::weak_ptr<CTweenRegistry>(), kEncodingUtf8);
    layer->setProperty(p);
    state.ResumeTiming();
    benchmark::DoNotOptimize(layer->printText(page));
    layer->finishLayout();
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_LayoutPageColdIpaOutlineShadow)->Unit(benchmark::kMicrosecond);

// Baseline: FT_Load_Char with rendering for the same 400 characters.
void BM_BareFreeTypePage(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face)) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 24);
  const std::string page = Page();
  std::vector<std::uint32_t> codes;
  for (const char* p = page.data(); p < page.data() + page.size(); p += 3)
    codes.push_back(CFontRenderer::CharCode(kEncodingUtf8, p, page.data() + page.size()));
  for (auto _ : state) {
    for (std::uint32_t code : codes) {
      FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_BareFreeTypePage)->Unit(benchmark::kMicrosecond);

// A page of 400 drawn glyphs entering with alpha, top and x scale tweens: one frame is the tween
// update, the stage's input pass and the draw.
struct SEnteringPage {
  std::shared_ptr<CSoftwareRenderer> screen = std::make_shared<CSoftwareRenderer>();
  std::unique_ptr<CStage> stage;
  std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
  std::shared_ptr<CFontRenderer> glyphs;
  TextLayerPtr layer;

  SEnteringPage() {
    screen->init(1024, 480);
    stage = std::make_unique<CStage>(screen, nullptr, nullptr, 1024, 480);
    auto source = std::make_shared<CSystemFont>(kEncodingUtf8);
    glyphs = std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{source}, screen, kEncodingUtf8,
                                             std::make_shared<CGlyphCache>());
    layer = CreateMessageLayer(*stage, "message0", glyphs, tweens, kEncodingUtf8);
    SetPathEncoding(kEncodingUtf8);
    CTextLayer::CProperty p = BigBox(CTextLayer::CProperty::DefaultFace());
    layer->setProperty(p);
    layer->printText(Page());
  }
};

void BM_FrameOfPageEnteringWithTweens(benchmark::State& state) {
  SEnteringPage page;
  CTextLayer::TweenList list(3);
  // Half transparent to opaque, so that every glyph is drawn in every frame.
  list[0].param = CTextLayer::CTweenInfo::kAlpha, list[0].diff = -0.5f;
  list[1].param = CTextLayer::CTweenInfo::kTop, list[1].diff = 20;
  list[2].param = CTextLayer::CTweenInfo::kXScale, list[2].diff = 1;
  for (auto& spec : list) spec.duration = 10000000;  // the tweens stay running throughout
  page.layer->applyTweens(list, false);
  std::uint32_t now = 1;
  page.tweens->updateAll(now);
  state.counters["tweens"] = static_cast<double>(page.tweens->size());
  for (auto _ : state) {
    now += 1;
    page.tweens->updateAll(now);
    page.stage->update();
    page.stage->draw();
  }
}
BENCHMARK(BM_FrameOfPageEnteringWithTweens)->Unit(benchmark::kMicrosecond);

// Baseline: the same 400 glyph quads handed to the renderer directly.
void BM_FrameOfPlainGlyphQuads(benchmark::State& state) {
  SEnteringPage page;
  std::vector<SLayerDraw> draws;
  page.layer->finishLayout();
  for (const auto& line : page.layer->lines()) {
    for (const auto& block : line->blocks()) {
      for (const auto& c : block->mains()) {
        if (!c->glyph()) continue;
        SLayerDraw d;
        d.object = c.get();
        d.image = c->glyph()->getSurface().get();
        const TRectF r = c->glyph()->getClip();
        d.clipLeft = r.left, d.clipTop = r.top, d.clipWidth = r.width, d.clipHeight = r.height;
        d.world = {1, 0, line->getLeft() + block->getLeft() + c->x(), 0, 1, line->getTop() + block->getTop() + c->y()};
        d.dirty = 4;
        draws.push_back(d);
      }
    }
  }
  for (auto _ : state) {
    page.screen->beginFrame();
    page.screen->clear();
    for (const SLayerDraw& d : draws) page.screen->drawLayer(d);
    page.screen->present();
  }
}
BENCHMARK(BM_FrameOfPlainGlyphQuads)->Unit(benchmark::kMicrosecond);

// finishLayout alone, against the number of characters on the page.
void BM_FinishLayout(benchmark::State& state) {
  auto glyphs = FixedRenderer();
  auto layer = std::make_shared<CTextLayer>(glyphs, nullptr, std::weak_ptr<CTweenRegistry>(), kEncodingUtf8);
  layer->setProperty(BigBox("bench"));
  const int count = static_cast<int>(state.range(0));
  for (int printed = 0; printed < count; printed += 400) layer->printText(Page(std::min(400, count - printed)));
  for (auto _ : state) {
    layer->finishTweensAndRelayout();
    layer->finishLayout();
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_FinishLayout)->Arg(400)->Arg(1600)->Arg(6400)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
