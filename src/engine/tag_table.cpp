// The one place where every tag group is registered.
#include "engine/tag_table.h"

namespace kavelin {

void RegisterBuiltinTags(CTagTable& table) {
  RegisterPlaceholderTags(table);
  RegisterCoreTags(table);
  RegisterControlTags(table);
  RegisterVarTags(table);
  RegisterLayerTags(table);
  RegisterLayerPixelTags(table);
  RegisterLayerTweenTags(table);
  RegisterEventTags(table);
  RegisterSaveTags(table);
  RegisterSoundTags(table);
  RegisterDialogTags(table);
}

}  // namespace kavelin
