// Surfaces of the GPU renderer: the memory image of CSurface plus one texture that follows it.
// Decoders fill the memory on any thread; the texture is made and refreshed on the main thread,
// only where the change mark says the memory changed. Surfaces drawn into on the GPU (render
// targets) keep their pixels in the texture and read them back when locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/surface.h"

namespace kavelin {

// What every surface of one renderer shares with it: GL names to delete, queued by surfaces that
// die on another thread (or after their renderer), and the thread GL may be called on.
struct SGlSharedState {
  std::mutex mutex;
  std::vector<unsigned> textures;      // guarded by mutex
  std::vector<unsigned> framebuffers;  // guarded by mutex
  std::thread::id glThread;            // set once by the renderer before any surface exists
  std::atomic<bool> contextAlive = false;
  bool powerOfTwo = false;  // storage rounded up to powers of two (a test switch)

  bool onGlThread() const { return contextAlive && std::this_thread::get_id() == glThread; }
};

class CGlSurface final : public CSurface {
 public:
  explicit CGlSurface(std::shared_ptr<SGlSharedState> shared);
  ~CGlSurface() override;

  bool create(int width, int height, int format, unsigned flags = 0) override;
  // Pixels last drawn on the GPU are read back first (main thread only), then the whole image
  // counts as changed, as for any surface.
  void lock() override;

  // --- GL side, main thread only ---
  // Makes the texture match the image and uploads what changed. true = nothing to draw from.
  bool syncTexture();
  unsigned texture() const { return texture_; }
  // The framebuffer drawing into the texture, made on first need. 0 = none.
  unsigned framebuffer();
  // A second texture of the storage size that drawing copies the target into when it must read it.
  unsigned companion();
  // The texture holds pixels the memory lacks (drawn or cleared on the GPU).
  void markDrawn() { gpuNewer_ = true; }
  // Format 1 shows alpha 255; colour-key drawing reads the alpha byte the key wrote instead.
  void useAlphaByte(bool on);

 protected:
  void storageSize(int width, int height, int& storage_width, int& storage_height) const override;

 private:
  void readBack();
  void release();

  std::shared_ptr<SGlSharedState> shared_;
  unsigned texture_ = 0, framebuffer_ = 0, companion_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0, textureFormat_ = -1;  // what the texture was made as
  bool gpuNewer_ = false;
  bool clearOnAllocate_ = false;  // a fresh render target starts transparent black
  bool alphaByte_ = false;        // the current alpha swizzle of a format-1 texture
};

}  // namespace kavelin
