// Entry points of the sound and video tags (tags_sound.cpp) for other parts of the engine.
#pragma once

#include <string>

#include "script/script_block.h"

namespace kavelin {

class CKavelin;

// The backlog plays a recorded voice again: the seplay handler on the stored voice tag as a replay,
// so the voice stops the earlier sound of its id and takes its place in the id table, and neither
// the restore record nor the page record changes.
void ReplayVoice(CKavelin& engine, const CScriptBlock& voice_tag);

// The var tag's "get_sound_info": one sound id's playing, gain and pan, or the music's and every
// id's.
void GetSoundInfo(CKavelin& engine, CScriptBlock& tag, const std::string& name);

}  // namespace kavelin
