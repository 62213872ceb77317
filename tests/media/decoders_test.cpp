// The Ogg Vorbis and WAVE sources against outside decoders (oggdec, ffmpeg, sox), damaged WAVE
// headers loose and archived, and the name lookup of the loader registry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../files/temp_folder.h"
#include "files/kavelin_pack_file.h"
#include "files/pack_archive.h"
#include "files/pack_file.h"
#include "media/sound_loaders.h"
#include "media/vorbis_sound.h"
#include "media/wave_sound.h"
#include "media_test_support.h"
#include "memory_file.h"

namespace kavelin {
namespace {

using test::FixturePath;
using test::ReadBytes;
using test::ReadToEnd;
using test::RunTool;

// oggdec writes raw 16-bit signed little-endian samples quietly to stdout, the reference bytes for
// Vorbis.
std::string Oggdec(const std::string& name) {
  return RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o - " + FixturePath(name));
}
// sox converts the fixture to headerless samples in the file's own format, the reference for WAVE
// files.
std::string SoxRaw(const std::string& name) { return RunTool("sox " + FixturePath(name) + " -t raw -"); }

// Open and open return true on failure, so a null pointer means the file or the decoder refused.
template <class T>
std::shared_ptr<T> OpenFixture(const std::string& name) {
  auto file = std::make_shared<CFile>();
  if (file->Open(FixturePath(name))) return nullptr;
  auto sound = std::make_shared<T>();
  return sound->open(file) ? nullptr : sound;
}

TEST(VorbisTest, MatchesOggdecByteForByteForEveryRequestSize) {
  struct SCase {
    const char* name;
    std::uint32_t rate;
    int channels;
  };
  // Two fixtures with their expected rate and channel count; every size is checked against
  // oggdec's output.
  for (const SCase& c : {SCase{"mono_22050.ogg", 22050, 1}, SCase{"stereo_44100.ogg", 44100, 2}}) {
    SCOPED_TRACE(c.name);
    const std::string reference = Oggdec(c.name);
    ASSERT_GT(reference.size(), 10000u) << "oggdec (vorbis-tools) is needed: scripts/install-deps.sh";
    // Request sizes run from 1 byte, which splits samples, to 176400, one second of 44100 Hz
    // stereo 16-bit (44100 × 2 × 2).
    for (int chunk : {1, 3, 4096, 176400}) {
      SCOPED_TRACE(chunk);
      auto sound = OpenFixture<CVorbis>(c.name);
      ASSERT_TRUE(sound);
      EXPECT_EQ(sound->sampleRate(), c.rate);
      EXPECT_EQ(sound->channels(), c.channels);
      EXPECT_EQ(sound->bitsPerSample(), 16);
      // dataBytes is the full decoded length, and extraBytes is 0 for these files.
      EXPECT_EQ(sound->dataBytes(), reference.size());
      EXPECT_EQ(sound->extraBytes(), 0u);
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == reference);
      // rewind must restart decoding so the second read yields the same bytes.
      sound->rewind();
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == reference) << "after rewind";
    }
  }
}

TEST(VorbisTest, AgreesWithFfmpegWithinOneStep) {
  for (const char* name : {"mono_22050.ogg", "stereo_44100.ogg"}) {
    SCOPED_TRACE(name);
    // Samples16 turns ffmpeg's byte stream into sample values for comparison.
    const auto other = test::Samples16(RunTool("ffmpeg -v quiet -i " + FixturePath(name) + " -f s16le -"));
    auto sound = OpenFixture<CVorbis>(name);
    ASSERT_TRUE(sound);
    const auto ours = test::Samples16(ReadToEnd(*sound, 4096));
    // ffmpeg ends the stream at a packet boundary rather than at the last granule position: the
    // lengths differ by less than a block, and the common part agrees.
    ASSERT_GT(other.size(), 1000u) << "ffmpeg is needed: scripts/install-deps.sh";
    const std::size_t common = std::min(ours.size(), other.size());
    // The lengths may differ by under 2048 samples, and each common sample by at most 1.
    EXPECT_LT(std::max(ours.size(), other.size()) - common, 2048u);
    int worst = 0;
    for (std::size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(ours[i] - other[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST(VorbisTest, PreloadedStreamDecodesTheSameSamples) {
  auto sound = OpenFixture<CVorbis>("loop_a.ogg");
  ASSERT_TRUE(sound);
  // loop_a has the companion loop_b, so even preloaded the read yields both files' samples in
  // order.
  sound->preload();
  EXPECT_TRUE(ReadToEnd(*sound, 4096) == Oggdec("loop_a.ogg") + Oggdec("loop_b.ogg"));
}

TEST(VorbisTest, NotOpenReadsMinusOneAndGarbageIsRefused) {
  CVorbis sound;
  char buffer[16];
  EXPECT_EQ(sound.read(buffer, 16), -1);
  auto file = std::make_shared<CFile>();
  ASSERT_FALSE(file->Open(FixturePath("s16_stereo_44100.wav")));
  // Opening a WAVE file as Vorbis returns true, and the object still reads -1.
  EXPECT_TRUE(sound.open(file));
  EXPECT_EQ(sound.read(buffer, 16), -1);
}

// Every cut of a file either fails to open or reads a bounded amount and ends; none crashes or hangs.
TEST(DecodersTest, EveryTruncationIsRefusedOrEnds) {
  struct SCase {
    const char* name;
    std::function<ISoundPtr()> make;
  };
  const SCase cases[] = {{"mono_8000.ogg", [] { return std::make_shared<CVorbis>(); }},
                         {"s16_mono_8000.wav", [] { return std::make_shared<CWave>(); }}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The corpus folder is chosen by the name's last letter: g from .ogg selects vorbis/, anything
    // else wave/.
    const std::string corpus = std::string(KAVELIN_TEST_DIR) + "/fuzz/corpus/";
    const std::string whole =
        ReadBytes(corpus + (c.name[std::strlen(c.name) - 1] == 'g' ? "vorbis/" : "wave/") + c.name);
    ASSERT_GT(whole.size(), 300u);
    ISoundPtr full = c.make();
    ASSERT_FALSE(full->open(std::make_shared<test::CMemoryFile>(whole)));
    // The whole file's read length bounds what any prefix may read.
    const std::size_t full_size = ReadToEnd(*full, 4096).size();
    int opened = 0;
    // Each prefix from 0 bytes up is tried; one that opens must read no more than the whole file,
    // and at least one prefix must open.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      ISoundPtr sound = c.make();
      if (sound->open(std::make_shared<test::CMemoryFile>(whole.substr(0, cut)))) continue;
      ++opened;
      EXPECT_LE(ReadToEnd(*sound, 1000).size(), full_size) << cut;
    }
    EXPECT_GT(opened, 0);
  }
}

// An intro file continues into its loop file; rewinding then replays the loop file only.
TEST(CompanionTest, IntroPlaysIntoItsLoopAndRewindRepeatsTheLoop) {
  struct SCase {
    const char* a;
    const char* b;
    std::function<std::string(const std::string&)> reference;
    std::function<ISoundPtr(const std::string&)> open;
  };
  const SCase cases[] = {
      {"loop_a.ogg", "loop_b.ogg", Oggdec, [](const std::string& n) { return OpenFixture<CVorbis>(n); }},
      {"loop_a.wav", "loop_b.wav", SoxRaw, [](const std::string& n) { return OpenFixture<CWave>(n); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.a);
    // The references decode each file alone with an outside tool.
    const std::string a = c.reference(c.a), b = c.reference(c.b);
    ASSERT_GT(a.size(), 1000u);
    ASSERT_GT(b.size(), 1000u);
    for (int chunk : {3, 4096}) {
      ISoundPtr sound = c.open(c.a);
      ASSERT_TRUE(sound);
      // The intro reports its own length as dataBytes and the loop file's length as extraBytes.
      EXPECT_EQ(sound->dataBytes(), a.size());
      EXPECT_EQ(sound->extraBytes(), b.size());
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == a + b);
      sound->rewind();
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == b);
    }
    // The loop file alone has no companion.
    EXPECT_EQ(c.open(c.b)->extraBytes(), 0u);
  }
  // CompanionName swaps a trailing _a before the extension for _b and keeps the folder; an
  // uppercase A or a name without _a gives "", and "_a" alone becomes "_b.".
  EXPECT_EQ(CompanionName("bgm\\op_a.ogg"), "bgm\\op_b.ogg");
  EXPECT_EQ(CompanionName("op_A.ogg"), "");
  EXPECT_EQ(CompanionName("_a"), "_b.");
  EXPECT_EQ(CompanionName("a"), "");
}

TEST(WaveTest, MatchesSoxForEveryLayout) {
  struct SCase {
    const char* name;
    std::uint32_t rate;
    int channels;
    int bits;
  };
  const SCase cases[] = {{"s16_stereo_44100.wav", 44100, 2, 16},
                         {"u8_mono_22050.wav", 22050, 1, 8},
                         {"s16_mono_48000.wav", 48000, 1, 16},
                         {"u8_stereo_11025.wav", 11025, 2, 8},
                         {"ffmpeg_list.wav", 32000, 2, 16}};
  // Each layout, 8-bit unsigned and 16-bit signed, mono and stereo, at several rates.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reference = SoxRaw(c.name);
    ASSERT_GT(reference.size(), 1000u) << "sox is needed: scripts/install-deps.sh";
    // Request sizes 3 and 4096: 3 splits 16-bit and stereo frames across reads.
    for (int chunk : {3, 4096}) {
      auto sound = OpenFixture<CWave>(c.name);
      ASSERT_TRUE(sound);
      EXPECT_EQ(sound->sampleRate(), c.rate);
      EXPECT_EQ(sound->channels(), c.channels);
      EXPECT_EQ(sound->bitsPerSample(), c.bits);
      EXPECT_EQ(sound->dataBytes(), reference.size());
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == reference);
      sound->rewind();
      EXPECT_TRUE(ReadToEnd(*sound, chunk) == reference) << "after rewind";
    }
  }
  EXPECT_FALSE(OpenFixture<CWave>("s24_stereo.wav")) << "an extensible format chunk is not plain PCM";
}

// Writes v little-endian into the four bytes starting at at, which must already exist.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}
// Builds a RIFF chunk whose declared size is given apart from the body, so the size can disagree
// with the bytes that follow.
std::string Chunk(const char* id, const std::string& body, std::uint32_t size) {
  std::string out(id, 4);
  out += std::string(4, '\0');
  PutLe32(out, 4, size);
  return out + body;
}

// Clears the main archive path and its caches before and after each test so no archive set by one
// test reaches the next; folder_ holds the test's files.
class DamagedWaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainArchivePath("");
    FlushArchiveCaches();
  }
  void TearDown() override {
    SetMainArchivePath("");
    FlushArchiveCaches();
  }
  test::CTempFolder folder_;
};

// Every case is tried as a loose file and as an archived entry: the archive's seek rules differ.
TEST_F(DamagedWaveTest, HeadersAndSizesFailOrLoadAsTheyShould) {
  const std::string good = ReadBytes(FixturePath("s16_stereo_44100.wav"));
  // The fixture has the plain 44-byte header: the fmt body at 20 (16 bytes), the data id at 36 and
  // PCM from 44.
  ASSERT_EQ(good.substr(36, 4), "data");
  const std::string fmt = good.substr(20, 16), pcm = good.substr(44);
  // riff wraps chunks in a RIFF header whose size counts the 4 bytes of WAVE plus the chunks.
  auto riff = [](const std::string& chunks) { return Chunk("RIFF", "WAVE" + chunks, 4 + chunks.size()); };
  auto patched = [&](std::size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  struct SCase {
    const char* what;
    std::string bytes;
    int readable;  // PCM bytes read to the end; -1 = the open fails
  };
  // Wrong format fields fail; a chunk too large to skip fails; a data size past the file end reads
  // what is there; truncated data reads 1000 bytes; an odd chunk without a pad byte and a longer
  // fmt still load.
  std::vector<SCase> cases = {
      {"good", good, static_cast<int>(pcm.size())},
      {"format tag 3", patched(20, 3), -1},
      {"three channels", patched(22, 3), -1},
      {"wrong byte rate", patched(28, good[28] + 1), -1},
      {"wrong block align", patched(32, 2), -1},
      {"data before fmt", riff(Chunk("data", pcm, pcm.size()) + Chunk("fmt ", fmt, 16)), -1},
      {"fmt shorter than 16", riff(Chunk("fmt ", fmt.substr(0, 14), 14) + Chunk("data", pcm, pcm.size())), -1},
      {"truncated data", good.substr(0, 44 + 1000), 1000},
      {"odd chunk, no pad byte",
       riff(Chunk("junk", "abc", 3) + Chunk("fmt ", fmt, 16) + Chunk("data", pcm, pcm.size())),
       static_cast<int>(pcm.size())},
      {"fmt with extra bytes", riff(Chunk("fmt ", fmt + "xy", 18) + Chunk("data", pcm, pcm.size())),
       static_cast<int>(pcm.size())},
      {"chunk size 0xFFFFFFF8", riff(Chunk("junk", "abcd", 0xFFFFFFF8u) + Chunk("fmt ", fmt, 16)), -1},
      {"data size 0xFFFFFFF8", riff(Chunk("fmt ", fmt, 16) + Chunk("data", pcm, 0xFFFFFFF8u)),
       static_cast<int>(pcm.size())},
      {"no data chunk", riff(Chunk("fmt ", fmt, 16)), -1},
      {"not RIFF", "RIFX" + good.substr(4), -1},
  };
  // Cuts at 0, 3, ..., 42 bytes, all short of the 44-byte header, must fail.
  for (std::size_t cut = 0; cut < 44; cut += 3) cases.push_back({"header cut", good.substr(0, cut), -1});

  std::vector<CArchiveInput> inputs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    folder_.Write("loose/" + std::to_string(i) + ".wav", cases[i].bytes);
    inputs.push_back({"packed\\" + std::to_string(i) + ".wav", "loose/" + std::to_string(i) + ".wav"});
  }
  // Archive inputs are sorted by name before writing.
  std::sort(inputs.begin(), inputs.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  std::string error;
  ASSERT_FALSE(WriteArchive("root.pfs", 8, inputs, error)) << error;
  SetMainArchivePath("root.pfs");

  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (const char* where : {"loose/", "packed\\"}) {
      SCOPED_TRACE(std::string(cases[i].what) + " " + where);
      auto file = std::make_shared<CKavelinPackFile>();
      // The same pack file type opens a loose path or an archived name.
      ASSERT_FALSE(file->Open(where + std::to_string(i) + ".wav"));
      CWave sound;
      // open returns true on failure, which must match a readable of -1.
      const bool failed = sound.open(file);
      EXPECT_EQ(failed, cases[i].readable < 0);
      if (failed) continue;
      const std::string data = ReadToEnd(sound, 4096);
      EXPECT_EQ(static_cast<int>(data.size()), cases[i].readable);
      // What is read must be the start of the fixture's PCM.
      EXPECT_TRUE(data == pcm.substr(0, data.size()));
    }
  }
}

// Reuses the archive reset and temp folder of DamagedWaveTest.
class SoundLoadersTest : public DamagedWaveTest {};

TEST_F(SoundLoadersTest, NamesResolveByExtensionThenByTryingEveryLoader) {
  const std::string ogg = ReadBytes(FixturePath("mono_22050.ogg"));
  const std::string wav = ReadBytes(FixturePath("u8_mono_22050.wav"));
  const std::string wav_stereo = ReadBytes(FixturePath("s16_stereo_44100.wav"));
  std::vector<CArchiveInput> inputs;
  // Each file is staged under _src and entered into the archive under its own name.
  auto add = [&](const std::string& name, const std::string& bytes) {
    folder_.Write("_src/" + name, bytes);
    inputs.push_back({name, "_src/" + name});
  };
  add("se01.OGG", ogg);  // the second candidate wins over the wav files
  add("se01.wav", wav);
  add("se01.WAV", wav_stereo);
  add("se02.WAV", wav_stereo);
  add("voice.Ogg", ogg);  // no extension matches: every loader is tried
  add("x.ogg", wav);      // a WAVE file named .ogg loads
  add("y.wav", ogg);      // an Ogg file named .wav does not
  std::sort(inputs.begin(), inputs.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  std::string error;
  ASSERT_FALSE(WriteArchive("root.pfs", 6, inputs, error)) << error;
  // With _src removed these names exist only inside root.pfs; SE03.OGG is the one loose file.
  std::filesystem::remove_all(folder_.path() / "_src");
  folder_.Write("SE03.OGG", ogg);  // loose names fold case
  SetMainArchivePath("root.pfs");

  auto loaders = CreateSoundLoaders(std::make_shared<CKavelinPackFileFactory>());
  struct SCase {
    const char* name;
    const char* kind;  // "ogg", "wav" or "" for a failure
    int channels;
  };
  // se01 without extension resolves to the Ogg candidate, se02 to the stereo WAVE, voice.Ogg
  // through every loader, x.ogg as WAVE; y.wav, missing and se01.mp3 fail; se03 finds SE03.OGG.
  for (const SCase& c :
       {SCase{"se01", "ogg", 1}, SCase{"se02", "wav", 2}, SCase{"voice.Ogg", "ogg", 1}, SCase{"x.ogg", "wav", 1},
        SCase{"y.wav", "", 0}, SCase{"se03", "ogg", 1}, SCase{"missing", "", 0}, SCase{"se01.mp3", "", 0}}) {
    SCOPED_TRACE(c.name);
    ISoundPtr sound;
    const bool failed = loaders->loadByName(sound, c.name);
    EXPECT_EQ(failed, *c.kind == 0);
    if (failed) continue;
    ASSERT_TRUE(sound);
    // The loader kind is checked through the concrete type of the sound.
    EXPECT_EQ(dynamic_cast<CVorbis*>(sound.get()) != nullptr, std::string(c.kind) == "ogg");
    EXPECT_EQ(sound->channels(), c.channels);
    EXPECT_GT(ReadToEnd(*sound, 4096).size(), 1000u);
  }
  // add returns true to refuse a null loader and false when it accepts one.
  EXPECT_TRUE(loaders->add(nullptr));
  EXPECT_FALSE(loaders->add(std::make_shared<CWaveLoader>()));
}

}  // namespace
}  // namespace kavelin
