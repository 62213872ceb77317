// Save data: the game slots, the global data ("saveg.dat"), the system data ("system.dat") and the
// automatic save. A slot holds the engine's state as members of one stream and the restore record;
// loading resets the engine, reads the members back, puts each saved script position right when
// its script was edited, and replays the stored tags to rebuild what was on screen and playing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_services.h"
#include "persist/serializer.h"
#include "script/caret.h"

namespace kavelin {

class CKavelin;

class CSaveData final : public IEngineSaveData {
 public:
  // The size hints: initial buffer sizes of the three kinds of stream.
  static constexpr std::uint32_t kSlotHint = 20480;
  static constexpr std::uint32_t kGlobalHint = 2048;
  static constexpr std::uint32_t kSystemHint = 10240;

  // no_save: nothing is ever written ("ini.NoSave"); loads still work.
  explicit CSaveData(bool no_save);
  // Reads "ini.NoSave".
  CSaveData();
  void AttachEngine(CKavelin& engine) { engine_ = &engine; }

  void LoadGlobal() override { Load("saveg.dat", false); }
  void LoadSystem() override { Load("system.dat", false); }
  // A game slot under name when it is not empty; then the global and system data when with_system
  // or when a global variable changed since they were last written.
  void Save(const std::string& name, bool with_system) override;
  // Reads name from the save folder (after saving the global and system data when
  // save_system_first). True on failure: a missing, damaged or unknown file changes nothing.
  bool Load(const std::string& name, bool save_system_first) override;
  std::int32_t AutosaveMode() const override { return autosave_mode_; }
  void SetAutosaveMode(std::int32_t mode) override { autosave_mode_ = mode; }
  // At quit: "autosave.dat" in autosave modes 1 and 2, and the global and system data, each
  // synced to the disk.
  void SaveAtExit() override;

  // Members of a game slot kept by other parts of the engine (message layers, fonts, the
  // backlog...): write is called when a slot is written, read after the engine's own members were
  // read and before anything is replayed. Each uses member ids of the slot's root scope.
  using MemberWriter = std::function<void(CSerializer&)>;
  using MemberReader = std::function<void(CSerializer&)>;
  void AddMembers(MemberWriter write, MemberReader read);

  std::uint32_t loaded_version() const { return loaded_version_; }
  std::uint32_t slot_hint() const { return hints_[0]; }

 private:
  // Writes one file of the given kind from the finished stream; logs and keeps the old file on
  // failure. True on failure.
  bool WriteFile(const std::string& name, char kind, CSerializer& stream, std::uint32_t& hint);
  void WriteGameState(CSerializer& stream);
  void ReadGameState(CSerializer& stream);
  // The saved position of a context checked against its script, searched for when it moved.
  void RepairPosition(CCaret& context);
  void Replay();
  std::string PathOf(const std::string& name) const;

  CKavelin* engine_ = nullptr;  // not owned; the engine owns this object
  bool no_save_ = false;
  bool sync_ = false;  // while saving at quit
  std::int32_t autosave_mode_ = 0;
  std::uint32_t hints_[3] = {kSlotHint, kGlobalHint, kSystemHint};
  std::uint32_t loaded_version_ = 0;
  std::vector<std::pair<MemberWriter, MemberReader>> extra_members_;
};

}  // namespace kavelin
