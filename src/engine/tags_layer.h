// Helpers shared by the layer tag files (tags_layer*.cpp): the stage, layer lookups, the messages
// of the layer tags, colours and save-folder names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/stage.h"
#include "engine/kavelin.h"

namespace kavelin::layer_tags {

inline constexpr char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
inline constexpr char kFileNotFound[] = "指定されたファイルは見つからないか、非対応形式です。";
inline constexpr char kNoSurface[] = "このレイヤーにはサーフェイスがありません。";
inline constexpr char kBadParameter[] = "不正なパラメータです。";

// Logs message (UTF-8) as an error of the tag.
void TagError(CKavelin& engine, const CScriptBlock& tag, const char* message);

// On when present and not exactly "0".
bool Flag(const CScriptBlock& tag, const char* key);
std::int32_t IntAttribute(const CScriptBlock& tag, const char* key);
// An integer that cannot be negative ("time", "delay" and the like): below 0 reads as 0.
std::int32_t NonNegative(const CScriptBlock& tag, const char* key);

// The stage of the engine, or null (an engine without a layer tree).
CStage* StageOf(CKavelin& engine);
// The layer the tag's "id" names; null after reporting the tag error when there is none.
CLayerSetPtr FindTagLayer(CKavelin& engine, CStage& stage, const CScriptBlock& tag);
inline CKavelinLayerPtr AsKavelinLayer(const CLayerSetPtr& layer) {
  return std::dynamic_pointer_cast<CKavelinLayer>(layer);
}

// Removes id with its subtree and forgets their records; a missing id is no error. The removed
// full ids.
std::vector<std::string> DeleteLayer(CKavelin& engine, CStage& stage, const std::string& id);

// A colour attribute: 6 hex digits (opaque, format 1) or 8 (AARRGGBB, format 2), with an optional
// "0x"/"0X"; anything else is no colour.
struct SColor {
  std::uint32_t argb = 0;
  int format = kSurfaceFormatOpaque;
};
std::optional<SColor> ParseColor(const std::string& text);

// The OS path of a file the game writes into the save folder, ".png" added when the name has no
// extension. Absolute names and ".." segments are refused (nothing). engine_name receives the name
// as scripts later read it back.
std::optional<std::string> SaveFolderPngPath(const std::string& name, std::string& engine_name);
// Writes the PNG bytes there, creating folders on the way. true = failure.
bool WriteSaveFile(const std::string& os_path, const std::vector<std::uint8_t>& bytes);

// The trans tag (tags_layer_trans.cpp).
void TransTag(CKavelin& engine, CScriptBlock& tag, bool replay);

}  // namespace kavelin::layer_tags
