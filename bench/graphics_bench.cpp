// Image decoding and the surface manager against baselines in the same run: each decoder vs the
// bare library on the same file, manager lookups vs a bare map, frame work with and without the
// loader busy, loader throughput vs direct loads, MJA frames per second, PSD vs memcpy, PNG encode.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <jpeglib.h>

#include "files/kavelin_pack_file.h"
#include "graphics/image_loaders.h"
#include "graphics/jpeg_image.h"
#include "graphics/mja_video.h"
#include "graphics/png_image.h"
#include "graphics/psd_loader.h"
#include "graphics/surface_manager.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelin;

// Every test file and buffer is 1280 by 720, so one decoded picture at 4 bytes per pixel is
// 3,686,400 bytes, the figure kDecodedBytes holds.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A screen-like picture: smooth gradients with some noise, so files compress as real art does.
std::vector<std::uint8_t> Picture(int channels, unsigned seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * channels);
  // The seed is scrambled into the start state of a linear congruential generator, so each seed
  // gives its own noise.
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * channels;
      // The top 3 bits of the state give noise from 0 to 7, added to the gradients. For example, x
      // = 640 gives 640 * 255 / 1280 = 127 in channel 0, and the noise makes it 127 to 134.
      const int n = static_cast<int>(noise >> 29);
      p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + n) & 255);
      // With one channel only the horizontal gradient is written; this is how the MJA mask is
      // made.
      if (channels > 1) {
        p[1] = static_cast<std::uint8_t>((y * 255 / kHeight + n) & 255);
        // The sine term stays within 28 to 228, so it fits a byte. The seed shifts its phase, so
        // each MJA frame differs from the next.
        p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y + static_cast<int>(seed) * 40) / 60.0));
      }
      // Alpha is opaque on the left half and varies on the right, so both opaque and translucent
      // pixels occur.
      if (channels > 3) p[3] = static_cast<std::uint8_t>(x < kWidth / 2 ? 255 : (x + y) & 255);
    }
  }
  return pixels;
}

void WritePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int channels) {
  // The picture is written as 8-bit RGB or RGBA, row by row from the top, through libpng's stdio
  // output.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  // Only 3 and 4 channels are used here: 4 selects RGBA and anything else RGB.
  png_set_IHDR(png, info, kWidth, kHeight, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * kWidth * channels));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& pixels, int channels, int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows the output buffer itself. The bytes are copied into a vector, and
  // the buffer is then freed with std::free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Each call writes one scanline and advances next_scanline, so the loop ends after the last row.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(info.next_scanline) * width * channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// The value is written as 4 bytes, big- or little-endian. For example, 0x01020304 gives 01 02 03
// 04 when big is set and 04 03 02 01 when it is not.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}

// A 4-channel PackBits PSD of the RGBA picture.
std::vector<std::uint8_t> MakePsd(const std::vector<std::uint8_t>& rgba) {
  // The PSD header is the signature, version 1, six zero bytes and a channel count of 4. Height
  // and width follow as big-endian 32-bit values.
  std::vector<std::uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4};
  Put32(out, kHeight, true);
  Put32(out, kWidth, true);
  // The depth is 8 bits and the colour mode is 3, which is RGB.
  out.insert(out.end(), {0, 8, 0, 3});
  // The three section lengths that follow are all zero: no colour mode data, no image resources
  // and no layer or mask section.
  for (int i = 0; i < 3; ++i) Put32(out, 0, true);
  // Compression 1 means PackBits. The file holds a byte count for every row, then the row data,
  // with all rows of channel 0 first, then channel 1, and so on (4 x 720 = 2,880 rows).
  out.insert(out.end(), {0, 1});
  std::vector<std::vector<std::uint8_t>> rows;
  for (int c = 0; c < 4; ++c) {
    for (int y = 0; y < kHeight; ++y) {
      std::vector<std::uint8_t> row;
      // The source is interleaved RGBA, so the pointer starts at channel c and each pixel is 4
      // bytes on.
      const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(y) * kWidth * 4 + c;
      int x = 0;
      while (x < kWidth) {
        int run = 1;
        while (x + run < kWidth && run < 128 && in[(x + run) * 4] == in[x * 4]) ++run;
        // A run of 3 or more equal bytes is stored as the header 257 - run and then the byte. For
        // example, a run of 3 gives 254, which is -2 as a signed byte, and a run of 128 gives 129.
        if (run >= 3) {
          row.push_back(static_cast<std::uint8_t>(257 - run));
          row.push_back(in[x * 4]);
          x += run;
          continue;
        }
        int literal = 1;
        while (x + literal < kWidth && literal < 128 && in[(x + literal) * 4] != in[(x + literal - 1) * 4]) ++literal;
        row.push_back(static_cast<std::uint8_t>(literal - 1));
        for (int i = 0; i < literal; ++i) row.push_back(in[(x + i) * 4]);
        x += literal;
      }
      rows.push_back(std::move(row));
    }
  }
  // Row sizes are 16-bit big-endian. A row is at most 1,280 literal bytes plus 10 headers, so the
  // size always fits.
  for (const auto& row : rows) out.insert(out.end(), {static_cast<std::uint8_t>(row.size() >> 8), static_cast<std::uint8_t>(row.size())});
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// Makes the bench folder once and enters it: PNG, JPEG, PSD and MJA files of one picture size.
const fs::path& Folder() {
  // The static local is built once, on the first call. Every benchmark that opens files calls
  // Folder() first, because the files are made here and the working directory is changed to this
  // folder.
  static const fs::path folder = [] {
    // The process id in the name keeps separate runs from sharing a folder.
    fs::path dir = fs::temp_directory_path() / ("kavelin-graphics-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // From here on, all files are opened by relative names.
    fs::current_path(dir);
    const auto rgb = Picture(3, 1);
    const auto rgba = Picture(4, 2);
    WritePng("rgb.png", rgb, 3);
    WritePng("rgba.png", rgba, 4);
    // Sixteen copies let the loader benchmarks acquire a different name each time, so no copy is
    // found already loaded.
    for (int i = 0; i < 16; ++i) fs::copy_file("rgb.png", "copy" + std::to_string(i) + ".png");
    WriteBytes("photo.jpg", EncodeJpeg(rgb, 3, kWidth, kHeight));
    WriteBytes("art.psd", MakePsd(rgba));
    // The MJA layout is "MJA", the byte 1, then the little-endian 32-bit value 30. After that each
    // frame is a length and a colour JPEG, then a length and a greyscale alpha JPEG.
    std::vector<std::uint8_t> mja = {'M', 'J', 'A', 1};
    Put32(mja, 30, false);
    const auto mask = Picture(1, 3);
    for (unsigned frame = 0; frame < 8; ++frame) {
      // Each of the 8 frames takes its colour from a different seed. The alpha is encoded from the
      // same one-channel mask every time.
      const auto colour = EncodeJpeg(Picture(3, 10 + frame), 3, kWidth, kHeight);
      const auto alpha = EncodeJpeg(mask, 1, kWidth, kHeight);
      Put32(mja, static_cast<std::uint32_t>(colour.size()), false);
      mja.insert(mja.end(), colour.begin(), colour.end());
      Put32(mja, static_cast<std::uint32_t>(alpha.size()), false);
      mja.insert(mja.end(), alpha.begin(), alpha.end());
    }
    WriteBytes("movie.mja", mja);
    return dir;
  }();
  return folder;
}

// The libjpeg error manager must be the first member, because the error handler casts cinfo->err
// back to CBareError to reach jump.
struct CBareError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libpng alone, with the transforms the PNG loader sets for the file's colour type.
bool BarePngDecode(const char* path, std::vector<std::uint8_t>& pixels) {
  std::FILE* file = std::fopen(path, "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On a libpng error, control jumps back here and the function returns true. As with the loaders,
  // true means failure and false means success.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // For RGB input, a 0xFF filler after each pixel gives 4 bytes per pixel. With set_bgr the order
  // becomes B, G, R, then alpha or filler.
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Updating the info makes the row bytes include the transforms: 1280 x 4 = 5,120 bytes per row.
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t pitch = png_get_rowbytes(png, info);
  // When the caller reuses the vector, a resize to the same size keeps its storage, so no
  // allocation is timed after the first decode.
  pixels.resize(pitch * height);
  std::vector<png_bytep> rows(height);
  // libpng writes through an array of row pointers into one contiguous buffer.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * pitch;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return false;
}

// libjpeg alone: the whole file in memory, fast DCT, plain upsampling, B, G, R, X output.
bool BareJpegDecode(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& pixels) {
  jpeg_decompress_struct info;
  CBareError error;
  info.err = jpeg_std_error(&error.manager);
  // The captureless lambda converts to the function pointer libjpeg expects. It jumps back instead
  // of letting libjpeg's default error exit end the process.
  error.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<CBareError*>(c->err)->jump, 1); };
  // The jump point is set before the decompressor is created, so a failure at any later step frees
  // it and returns true.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), data.size());
  jpeg_read_header(&info, TRUE);
  // JCS_EXT_BGRA is a libjpeg-turbo extension. It writes 4 bytes per pixel straight into the
  // buffer.
  info.out_color_space = JCS_EXT_BGRA;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  pixels.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return false;
}

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep the first argument from being parsed as a function declaration.
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every decode benchmark reports this many bytes per iteration, whatever the file size, so the
// rates compare directly across formats.
constexpr std::int64_t kDecodedBytes = static_cast<std::int64_t>(kWidth) * kHeight * 4;

// --- decoders vs the bare libraries (ratio >= 0.9 expected) ---

void BM_PngBareLibpng(benchmark::State& state) {
  Folder();
  // Argument 1 decodes the RGBA file and 0 the RGB file, as the Arg(0) and Arg(1) registrations
  // below select.
  const char* path = state.range(0) ? "rgba.png" : "rgb.png";
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) benchmark::DoNotOptimize(BarePngDecode(path, pixels));
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

// The same, with a new output buffer per decode as any newly loaded image needs (the manager
// allocates a fresh surface for every load): the fair baseline for BM_PngThroughManager.
void BM_PngBareLibpngNewBuffer(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels;
    benchmark::DoNotOptimize(BarePngDecode("rgb.png", pixels));
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_PngLoader(benchmark::State& state) {
  Folder();
  const char* path = state.range(0) ? "rgba.png" : "rgb.png";
  CPng png;
  CSurface surface;
  for (auto _ : state) {
    CKavelinPackFile file;
    // The file is opened anew inside the loop, so opening is timed as well. The loader returns
    // true on failure.
    file.Open(path);
    if (png.load(surface, file)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_JpegBareLibjpeg(benchmark::State& state) {
  Folder();
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    const auto data = ReadFile("photo.jpg");  // the loader reads the file each time too
    benchmark::DoNotOptimize(BareJpegDecode(data, pixels));
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_JpegLoader(benchmark::State& state) {
  Folder();
  CJpg jpeg;
  CSurface surface;
  for (auto _ : state) {
    CKavelinPackFile file;
    file.Open("photo.jpg");
    if (jpeg.load(surface, file)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

// Through the manager with limit 0: every acquire decodes (registry, file factory, surface).
void BM_PngThroughManager(benchmark::State& state) {
  Folder();
  // The real loader registry reads through pack-file objects into memory surfaces.
  CSurfaceManager manager(CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>()),
                          std::make_shared<CMemorySurfaceFactory>(), 0);
  for (auto _ : state) {
    SurfacePtr surface = manager.acquire("rgb.png");
    if (!surface) state.SkipWithError("acquire failed");
    // Releasing with limit 0 leaves nothing cached, so the next acquire decodes again.
    manager.release(surface);
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_PsdMemcpyBaseline(benchmark::State& state) {
  Folder();
  // Copying exactly one decoded picture is the floor that PSD decoding is measured against.
  std::vector<std::uint8_t> from(kDecodedBytes), to(kDecodedBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_PsdRleLoader(benchmark::State& state) {
  Folder();
  CPsdLoader psd;
  CSurface surface;
  for (auto _ : state) {
    CKavelinPackFile file;
    file.Open("art.psd");
    if (psd.load(surface, file)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

// 1280 x 720 with a mask; every iteration shows the next frame (>= 60 frames/s expected).
void BM_MjaMaskedFrames(benchmark::State& state) {
  Folder();
  CManualClock clock;
  CMja video(clock);
  auto file = std::make_shared<CKavelinPackFile>();
  file->Open("movie.mja");
  // A 1280 x 720 surface receives the frames; open returns true on failure.
  if (video.open(std::make_shared<CSurface>(), file, true)) state.SkipWithError("open failed");
  // The first update is outside the timed loop, so opening and the first frame are not counted.
  video.update();
  for (auto _ : state) {
    // The manual clock moves 34 ms before each update, so time advances only as this loop says.
    clock.Advance(34);
    video.update();
  }
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the iteration count by the elapsed time, giving frames per second.
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PngEncodeBareLibpng(benchmark::State& state) {
  CSurface surface;
  surface.create(kWidth, kHeight, kSurfaceFormatOpaque);
  // The whole surface is one colour, so this measures row handling and deflate on data that
  // compresses very well.
  surface.fill(0xFF336699);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output is appended to out through the io pointer. No flush callback is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
          auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
          v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Turning filtering off skips the per-row filter search.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_set_bgr(png);
    // On write, a filler strips the fourth byte of each 4-byte surface pixel, so 3-byte RGB is
    // encoded. Together with set_bgr it reads B, G, R, X rows.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, surface.row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void BM_PngEncodeScreenshot(benchmark::State& state) {
  CSurface surface;
  surface.create(kWidth, kHeight, kSurfaceFormatOpaque);
  surface.fill(0xFF336699);
  CPng png;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    // A "Title" text chunk is written along with the image; the call returns true on failure.
    if (png.encodeWithText(surface, out, {{"Title", "screenshot"}})) state.SkipWithError("encode failed");
  }
  state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

// --- the surface manager ---

// A registry stand-in that costs nothing: what is measured is the manager itself.
struct CInstantSource final : IImageSource {
  std::atomic<int> decodes{0};
  bool loadByName(ISurface& surface, const std::string&) override {
    ++decodes;
    return surface.create(1280, 720, kSurfaceFormatAlpha);
  }
};

void BM_BareMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, SurfacePtr> map;
  // The 64 keys have the same form as the manager names below, so this is the lookup floor for the
  // acquire benchmarks.
  for (int i = 0; i < 64; ++i) map["image/bg" + std::to_string(i) + ".png"] = std::make_shared<CSurface>();
  const std::string name = "image/bg17.png";
  for (auto _ : state) benchmark::DoNotOptimize(map.find(name)->second.get());
}

void BM_AcquireBound(benchmark::State& state) {
  auto source = std::make_shared<CInstantSource>();
  CSurfaceManager manager(source, std::make_shared<CMemorySurfaceFactory>(), 0);
  std::vector<SurfacePtr> held;
  // Holding these 64 references keeps every surface bound, so with limit 0 acquiring bg17 again
  // finds it without a load.
  for (int i = 0; i < 64; ++i) held.push_back(manager.acquire("image/bg" + std::to_string(i) + ".png"));
  const std::string name = "image/bg17.png";
  for (auto _ : state) {
    SurfacePtr surface = manager.acquire(name);
    manager.release(surface);
  }
}

void BM_AcquireCached(benchmark::State& state) {
  auto source = std::make_shared<CInstantSource>();
  // The limit is 1 << 32 bytes, far above one 3,686,400-byte surface, so the released surface
  // stays cached.
  CSurfaceManager manager(source, std::make_shared<CMemorySurfaceFactory>(), 1ull << 32);
  manager.release(manager.acquire("image/bg17.png"));
  const std::string name = "image/bg17.png";
  for (auto _ : state) {
    SurfacePtr surface = manager.acquire(name);  // cache -> bound
    manager.release(surface);                    // bound -> cache
  }
  // Only the acquire before the loop may have reached the source.
  if (source->decodes != 1) state.SkipWithError("cached acquire decoded");
}

// A frame's worth of main-thread work: composing a 1280 x 720 picture in memory.
void FrameWork(std::vector<std::uint32_t>& target, std::uint32_t seed) {
  // This is a multiply-add over 921,600 pixels. The seed changes every frame, so the work cannot
  // be lifted out of the loop.
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = target[i] * 3 + seed;
  benchmark::DoNotOptimize(target.data());
}

void BM_FrameIdle(benchmark::State& state) {
  Folder();
  std::vector<std::uint32_t> target(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint32_t seed = 0;
  for (auto _ : state) FrameWork(target, ++seed);
}

void BM_FrameWhileLoaderDecodes(benchmark::State& state) {
  Folder();
  CSurfaceManager manager(CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>()),
                          std::make_shared<CMemorySurfaceFactory>(), 0);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint32_t seed = 0;
  int next = 0;
  for (auto _ : state) {
    // Manager calls happen with timing paused, so only the frame work is timed, while the loader
    // runs beside it.
    state.PauseTiming();
    if (!manager.isLoading()) {  // keep the loader busy: preload, then drop, the copies in turn
      // (next + 15) % 16 is the copy started last time; for next = 0 it drops copy15. This way one
      // copy is unbound each time another is started.
      manager.unbind("copy" + std::to_string((next + 15) % 16) + ".png");
      manager.acquireEx("copy" + std::to_string(next) + ".png", true);
      next = (next + 1) % 16;
    }
    state.ResumeTiming();
    FrameWork(target, ++seed);
  }
}

void BM_LoadByNameDirect(benchmark::State& state) {
  Folder();
  auto loaders = CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>());
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) {
      CSurface surface;
      if (loaders->loadByName(surface, "copy" + std::to_string(i) + ".png")) state.SkipWithError("load failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * 16 * kDecodedBytes);
}

void BM_LoaderThreadThroughput(benchmark::State& state) {
  Folder();
  CSurfaceManager manager(CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>()),
                          std::make_shared<CMemorySurfaceFactory>(), 0);
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) manager.acquireEx("copy" + std::to_string(i) + ".png", true);
    while (manager.isLoading()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    state.PauseTiming();
    // Unbinding outside the timing makes the next iteration load all 16 again.
    for (int i = 0; i < 16; ++i) manager.unbind("copy" + std::to_string(i) + ".png");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * 16 * kDecodedBytes);
}

// Scene A, scene B, scene A again under a limit that holds both: the second A decodes nothing.
void BM_SceneFlipWithCache(benchmark::State& state) {
  auto source = std::make_shared<CInstantSource>();
  // One scene is 4 layers of 3,686,400 bytes, or 14,745,600 bytes. The limit of 2 x 14,745,600 + 1
  // holds both scenes' eight surfaces with one byte to spare.
  const std::uint64_t scene_bytes = 4ull * kDecodedBytes;
  CSurfaceManager manager(source, std::make_shared<CMemorySurfaceFactory>(), 2 * scene_bytes + 1);
  auto show = [&](const char* scene) {
    std::vector<SurfacePtr> layers;
    // All four layers are acquired before any is released, so they are bound together. The names
    // are A0 to A3 or B0 to B3.
    for (int i = 0; i < 4; ++i) layers.push_back(manager.acquire(std::string(scene) + std::to_string(i)));
    for (const SurfacePtr& layer : layers) manager.release(layer);
  };
  int second_a_decodes = 0;
  for (auto _ : state) {
    show("A");
    show("B");
    const int before = source->decodes;
    show("A");
    // Loads that happen while the scene is shown again are summed over all iterations; the
    // expected total is 0.
    second_a_decodes += source->decodes - before;
  }
  state.counters["second_A_decodes"] = second_a_decodes;
}

BENCHMARK(BM_PngBareLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBareLibpngNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngThroughManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsdMemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsdRleLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjaMaskedFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeScreenshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMapLookup);
BENCHMARK(BM_AcquireBound);
BENCHMARK(BM_AcquireCached);
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWhileLoaderDecodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadByNameDirect)->Unit(benchmark::kMillisecond);
// Real time is used, because the decoding runs on the manager's thread and would not appear in
// this thread's CPU time.
BENCHMARK(BM_LoaderThreadThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFlipWithCache);

}  // namespace

BENCHMARK_MAIN();
