// Glyph work against baselines in the same run: a source's renderGlyph vs a bare FreeType
// FT_Load_Char loop on the same face, a glyph cache hit vs a bare unordered_map lookup, a missed
// renderChar with shadow and outline vs renderGlyph alone, the atlas fill of 2,000 kanji, and the
// file opens and fontconfig matches per setFont while two message layers alternate fonts.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unordered_map>
#include <vector>

#include "../tests/text/test_files.h"
#include "text/font_faces.h"
#include "text/font_renderer.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/system_font.h"

namespace {

using namespace kavelin;

const char* kIpaFolder = "/usr/share/fonts/opentype/ipafont-gothic";

// The first kanji of the Shift_JIS table (0x889F on), as Unicode: every one has a glyph in the IPA
// fonts, and 2,000 are enough that no FreeType cache helps.
std::vector<std::uint32_t> Kanji(int count = 2000) {
  std::vector<std::uint32_t> codes;
  for (std::uint32_t lead = 0x88; lead <= 0x9F && static_cast<int>(codes.size()) < count; ++lead) {
    for (std::uint32_t trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC; ++trail) {
      const std::uint32_t code = ShiftJisCodeToUnicode(lead << 8 | trail);
      if (trail != 0x7F && code != 0 && static_cast<int>(codes.size()) < count) codes.push_back(code);
    }
  }
  return codes;
}

void BM_BareFreeTypeLoadChar(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, (std::string(kIpaFolder) + "/ipag.ttf").c_str(), 0, &face)) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  FT_Set_Char_Size(face, 0, state.range(0) * 64, 72, 72);
  const std::vector<std::uint32_t> codes = Kanji();
  std::size_t i = 0;
  for (auto _ : state) {
    FT_Load_Char(face, codes[i++ % codes.size()], FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFreeTypeLoadChar)->Arg(24)->Arg(48);

void BM_FreeTypeFontRenderGlyph(benchmark::State& state) {
  CFreeTypeFont font(std::make_shared<test::CFolderFileFactory>(kIpaFolder), kEncodingUtf8);
  if (font.setFont("ipag.ttf", kShiftJisCharset, static_cast<int>(state.range(0)), false, false)) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  const std::vector<std::uint32_t> codes = Kanji();
  SGlyph glyph;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(font.renderGlyph(codes[i++ % codes.size()], glyph));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeTypeFontRenderGlyph)->Arg(24)->Arg(48);

void BM_BareUnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::uint64_t, int> map;
  const std::vector<std::uint32_t> codes = Kanji(400);
  for (std::uint32_t code : codes) map[0x0018000000000000ull | code] = static_cast<int>(code);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(0x0018000000000000ull | codes[i++ % codes.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareUnorderedMapLookup);

struct SRenderer {
  std::shared_ptr<CSystemFont> font = std::make_shared<CSystemFont>(kEncodingUtf8);
  std::shared_ptr<CGlyphCache> cache = std::make_shared<CGlyphCache>();
  CFontRenderer renderer{{font}, std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8, cache};
  bool ok = !renderer.setFont("ＭＳ ゴシック", 24, false, false, false, false);
};

void BM_RenderCharCacheHit(benchmark::State& state) {
  SRenderer r;
  if (!r.ok) return state.SkipWithError("no IPAGothic");
  const std::vector<std::uint32_t> codes = Kanji(400);
  for (std::uint32_t code : codes) r.renderer.renderChar(code, 0xFFFFFF, 0, 0);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r.renderer.renderChar(codes[i++ % codes.size()], 0xFFFFFF, 0, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderCharCacheHit);

void BM_SystemFontRenderGlyph(benchmark::State& state) {
  CSystemFont font(kEncodingUtf8);
  if (font.setFont("ＭＳ ゴシック", kShiftJisCharset, 24, false, false)) return state.SkipWithError("no IPAGothic");
  const std::vector<std::uint32_t> codes = Kanji();
  SGlyph glyph;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(font.renderGlyph(codes[i++ % codes.size()], glyph));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemFontRenderGlyph);

// Every call a miss: a new text colour per round of 2,000 kanji, and a fresh cache every round so
// memory stays flat.
void BM_RenderCharMissShadowOutline(benchmark::State& state) {
  auto r = std::make_unique<SRenderer>();
  if (!r->ok) return state.SkipWithError("no IPAGothic");
  r->renderer.setShadow(true);
  r->renderer.setOutline(true);
  const std::vector<std::uint32_t> codes = Kanji();
  std::size_t i = 0;
  for (auto _ : state) {
    if (i % codes.size() == 0 && i != 0) {
      state.PauseTiming();
      r = std::make_unique<SRenderer>();
      r->renderer.setShadow(true);
      r->renderer.setOutline(true);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(r->renderer.renderChar(codes[i++ % codes.size()], 0xFFFFFF, 0x000000, 0x404040));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderCharMissShadowOutline);

// 2,000 kanji at 24 px with shadow and outline: 27 x 27 cells, 324 a page, 7 pages.
void BM_AtlasFill2000Kanji(benchmark::State& state) {
  std::size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    SRenderer r;
    if (!r.ok) return state.SkipWithError("no IPAGothic");
    r.renderer.setShadow(true);
    r.renderer.setOutline(true);
    for (std::uint32_t code : Kanji()) benchmark::DoNotOptimize(r.renderer.renderChar(code, 0xFFFFFF, 0, 0x404040));
    bytes = r.cache->pageBytes();
    pages = bytes / (512 * 512 * 4);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["page_MiB"] = static_cast<double>(bytes) / 1048576.0;
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_AtlasFill2000Kanji)->Unit(benchmark::kMillisecond);

// Two layers alternating fonts: file opens and fontconfig matches per setFont (0 once warm).
void BM_AlternatingSetFont(benchmark::State& state) {
  CSystemFont first(kEncodingUtf8), second(kEncodingUtf8);
  const char* faces[2] = {"ＭＳ ゴシック", "ＭＳ 明朝"};
  first.setFont(faces[0], kShiftJisCharset, 24, false, false);
  second.setFont(faces[1], kShiftJisCharset, 24, false, false);
  const SFontCounters before = FontCounters();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(first.setFont(faces[k & 1], kShiftJisCharset, 24, false, false));
    benchmark::DoNotOptimize(second.setFont(faces[(k + 1) & 1], kShiftJisCharset, 24, false, false));
    ++k;
  }
  const double calls = 2.0 * static_cast<double>(state.iterations());
  state.counters["opens_per_setFont"] = static_cast<double>(FontCounters().faceOpens - before.faceOpens) / calls;
  state.counters["matches_per_setFont"] = static_cast<double>(FontCounters().fontMatches - before.fontMatches) / calls;
}
BENCHMARK(BM_AlternatingSetFont);

}  // namespace

BENCHMARK_MAIN();
